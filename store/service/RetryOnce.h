#pragma once
// The retry rule of the store service: an operation that touches the disk is made once more
// when its first attempt throws StoreError (a passing I/O fault, an interrupted open); a
// second failure is passed on to the caller.

#include "store/service/StoreSession.h"

namespace tarnwick::store::service {

template <typename Operation>
auto RetryOnce(Operation&& operation) -> decltype(operation()) {
    try {
        return operation();
    } catch (const StoreFileError&) {
        throw;  // the store is lost: a second try would write into an abandoned file
    } catch (const StoreError&) {
        return operation();
    }
}

}  // namespace tarnwick::store::service
