/*
 * Uses a once flag so that concurrent first calls switch GSL's global handler off a single time.
 */
#include "core/gsl_quiet.h"

#include <gsl/gsl_errno.h>

#include <mutex>

void QuietGsl() {
    static std::once_flag once;
    std::call_once(once, [] { gsl_set_error_handler_off(); });
}
