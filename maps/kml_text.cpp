#include "maps/kml_text.h"

#include "core/paths.h"

std::string EscapeXmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string KmlPictureLink(const std::string& kmlPath) {
    std::string name = GetFileNameOfPath(kmlPath);
    if (name.size() >= 3)
        name.resize(name.size() - 3);
    return name + "jpg";
}
