#pragma once
// File numbers are written and read with a '.' decimal point whatever locale the program runs
// under: the calling thread uses the C locale for the scope of one of these (cheap enough to take
// per line).

#include <clocale>
#include <locale.h>

class ScopedCLocale {
public:
    ScopedCLocale() {
        static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
        if (c)
            previous_ = uselocale(c);
    }
    ~ScopedCLocale() {
        if (previous_)
            uselocale(previous_);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t previous_ = static_cast<locale_t>(nullptr);
};
