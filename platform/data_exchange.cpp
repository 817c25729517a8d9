/*
 * Moves values between variables and dialog controls, in the direction that Saving gives, and
 * checks them. Each DDX_ function calls Begin, which records its control; the DDV_ functions
 * report their failures on that last control, so a check must directly follow the exchange of its
 * value. Once the exchange is no longer Ok, later calls leave variables and controls alone.
 * Numbers are parsed into a temporary first, so a refused text does not change the variable.
 */
#include "platform/data_exchange.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace platform {

// Only %1 and %2 are replaced, and any other percent sign is copied. "%1 to %2" with 0 and 9 gives
// "0 to 9". Inserted text is not searched again, so a %2 inside first stays as it is.
std::string FormatPrompt(const char* prompt, const std::string& first, const std::string& second) {
    std::string out;
    for (const char* p = prompt; *p; ++p) {
        if (p[0] == '%' && (p[1] == '1' || p[1] == '2')) {
            out += p[1] == '1' ? first : second;
            ++p;
        } else {
            out += *p;
        }
    }
    return out;
}

std::string ControlTexts::Text(int id) const {
    auto it = texts.find(id);
    return it == texts.end() ? std::string() : it->second;
}

int ControlTexts::Check(int id) const {
    auto it = checks.find(id);
    return it == checks.end() ? 0 : it->second;
}

// An id without an entry gives -1, since 0 is already the first row of a list.
int ControlTexts::ListIndex(int id) const {
    auto it = indices.find(id);
    return it == indices.end() ? -1 : it->second;
}

bool DataExchange::Begin(int id) {
    if (!Ok())
        return false;
    lastId_ = id;
    return true;
}

void DataExchange::Fail(int id, const std::string& prompt) {
    // The first failure is kept; a later one must not replace its control and prompt.
    if (!Ok())
        return;
    failedId_ = id;
    prompt_ = prompt;
}

namespace {

// The text without the blanks around it.
std::string_view Trimmed(const std::string& text) {
    std::string_view v(text);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t'))
        v.remove_prefix(1);
    while (!v.empty() && (v.back() == ' ' || v.back() == '\t'))
        v.remove_suffix(1);
    return v;
}

// A whole number of the type; false for anything else, a number out of its range included.
template <class T> bool ParseWhole(const std::string& text, T& value) {
    std::string_view v = Trimmed(text);
    // from_chars does not accept a leading plus sign, so it is removed here.
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return false;
    T parsed{};
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), parsed);
    // The number must reach the end of the text: "12x" stops at the x and is refused.
    if (ec != std::errc() || end != v.data() + v.size())
        return false;
    value = parsed;
    return true;
}

bool ParseReal(const std::string& text, double& value) {
    std::string_view v = Trimmed(text);
    if (!v.empty() && v.front() == '+')
        v.remove_prefix(1);
    if (v.empty())
        return false;
    double parsed = 0.0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), parsed);
    // from_chars also reads "inf" and "nan", which are no usable values here.
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(parsed))
        return false;
    value = parsed;
    return true;
}

// Gives at most `digits` significant digits, without trailing zeros and with an exponent for large
// or tiny numbers: 1234567 with 6 digits becomes 1.23457e+06.
std::string GeneralText(double value, int digits) {
    char buffer[64];
    const auto [end, ec] =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, digits);
    return ec == std::errc() ? std::string(buffer, end) : std::string();
}

template <class T> void ExchangeWhole(DataExchange& dx, int id, T& value, const char* prompt) {
    if (!dx.Begin(id))
        return;
    if (!dx.Saving()) {
        dx.Controls().SetText(id, std::to_string(value));
        return;
    }
    T parsed{};
    if (!ParseWhole(dx.Controls().Text(id), parsed)) {
        dx.Fail(id, prompt);
        return;
    }
    value = parsed;
}

// A float or double; a number beyond the type's range is refused like any other non-number.
template <class T> void ExchangeReal(DataExchange& dx, int id, T& value, std::string (*text)(T)) {
    if (!dx.Begin(id))
        return;
    if (!dx.Saving()) {
        dx.Controls().SetText(id, text(value));
        return;
    }
    double parsed = 0.0;
    // The range is tested before the cast, because converting a double beyond the float range is
    // undefined. For T = float, 1e39 is refused.
    if (!ParseReal(dx.Controls().Text(id), parsed) || std::fabs(parsed) > std::numeric_limits<T>::max()) {
        dx.Fail(id, kPromptParseReal);
        return;
    }
    value = static_cast<T>(parsed);
}

template <class T> void CheckWholeRange(DataExchange& dx, T value, T minimum, T maximum) {
    // Both bounds are allowed values. Nothing is checked while the controls are being filled, so a
    // stored value out of range can still be shown.
    if (dx.Ok() && dx.Saving() && (value < minimum || value > maximum))
        dx.Fail(dx.LastControl(),
                FormatPrompt(kPromptIntRange, std::to_string(minimum), std::to_string(maximum)));
}

std::size_t CharacterCount(const std::string& text) {
    std::size_t n = 0;
    // Counts the UTF-8 bytes that do not continue a character, those not of the form 10xxxxxx. The
    // bytes C3 A9 count as one: C3 masks to C0, A9 to 80.
    for (unsigned char c : text)
        n += (c & 0xC0) != 0x80;
    return n;
}

} // namespace

// Six digits, as many as a float surely keeps, hide the conversion noise: 0.1f shows as 0.1, not
// 0.100000001490116.
std::string FloatText(float value) {
    return GeneralText(value, std::numeric_limits<float>::digits10);
}

std::string DoubleText(double value) {
    return GeneralText(value, std::numeric_limits<double>::digits10);
}

void DDX_Text(DataExchange& dx, int id, int& value) {
    ExchangeWhole(dx, id, value, kPromptParseInt);
}

void DDX_Text(DataExchange& dx, int id, unsigned int& value) {
    // A minus sign is no positive integer (it must not wrap round to a huge one).
    if (dx.Saving() && Trimmed(dx.Controls().Text(id)).starts_with('-')) {
        // Begin comes first here too, so the control is recorded and an earlier failure keeps its
        // prompt.
        if (dx.Begin(id))
            dx.Fail(id, kPromptParseUInt);
        return;
    }
    ExchangeWhole(dx, id, value, kPromptParseUInt);
}

void DDX_Text(DataExchange& dx, int id, std::int64_t& value) {
    ExchangeWhole(dx, id, value, kPromptParseInt);
}

void DDX_Text(DataExchange& dx, int id, float& value) {
    ExchangeReal(dx, id, value, &FloatText);
}

void DDX_Text(DataExchange& dx, int id, double& value) {
    ExchangeReal(dx, id, value, &DoubleText);
}

void DDX_Text(DataExchange& dx, int id, std::string& value) {
    if (!dx.Begin(id))
        return;
    // The text is taken as it stands, with the blanks around it, and cannot fail.
    if (dx.Saving())
        value = dx.Controls().Text(id);
    else
        dx.Controls().SetText(id, value);
}

void DDX_Check(DataExchange& dx, int id, int& value) {
    if (!dx.Begin(id))
        return;
    if (dx.Saving())
        value = dx.Controls().Check(id);
    else
        dx.Controls().SetCheck(id, value);
}

void DDX_CBIndex(DataExchange& dx, int id, int& value) {
    if (!dx.Begin(id))
        return;
    if (dx.Saving())
        value = dx.Controls().ListIndex(id);
    else
        dx.Controls().SetListIndex(id, value);
}

void DDV_MinMaxInt(DataExchange& dx, int value, int minimum, int maximum) {
    CheckWholeRange(dx, value, minimum, maximum);
}

void DDV_MinMaxUInt(DataExchange& dx, unsigned int value, unsigned int minimum, unsigned int maximum) {
    CheckWholeRange(dx, value, minimum, maximum);
}

void DDV_MinMaxFloat(DataExchange& dx, float value, float minimum, float maximum) {
    if (dx.Ok() && dx.Saving() && (value < minimum || value > maximum))
        dx.Fail(dx.LastControl(), FormatPrompt(kPromptRealRange, FloatText(minimum), FloatText(maximum)));
}

void DDV_MaxChars(DataExchange& dx, const std::string& value, int characters) {
    if (!dx.Ok())
        return;
    // Unlike the range checks, this one also acts while the controls are filled: it limits what
    // can be typed.
    if (!dx.Saving()) {
        dx.Controls().LimitText(dx.LastControl(), characters);
        return;
    }
    // The limit counts characters, not bytes, and a text of exactly that length passes.
    if (CharacterCount(value) > static_cast<std::size_t>(characters))
        dx.Fail(dx.LastControl(), FormatPrompt(kPromptStringSize, std::to_string(characters)));
}

} // namespace platform
