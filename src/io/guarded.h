// The body of an exported function run so that no C++ exception leaves the
// library: running out of memory gives -9, any other exception -11.
#pragma once

#include <new>

#include "mozelabel/moze_constants.h"

namespace moze {

template <typename Call>
int guarded(Call call) noexcept {
    try {
        return call();
    } catch (const std::bad_alloc &) {
        return MOZE_ERR_NO_MEMORY;
    } catch (...) {
        return MOZE_ERR_ENVIRONMENT;
    }
}

}  // namespace moze
