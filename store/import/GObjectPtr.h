#pragma once
// A GObject held by unique_ptr: released with g_object_unref.

#include <glib-object.h>

#include <memory>

namespace tarnwick::store {

template <typename T>
struct GUnref {
    void operator()(T* object) const {
        if (object != nullptr)
            g_object_unref(object);
    }
};
template <typename T>
using GPtr = std::unique_ptr<T, GUnref<T>>;

}  // namespace tarnwick::store
