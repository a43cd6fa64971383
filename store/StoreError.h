#pragma once
// The one error type of the store engine: a sentence for the user. Writers throw it when a
// write fails or a value cannot be stored; the command line and the save job show its text.

#include <stdexcept>
#include <string>

namespace tarnwick::store {

struct StoreError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

}  // namespace tarnwick::store
