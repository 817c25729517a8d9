/*
 * Builds the text pieces of a KML overlay file. kKmlHead opens the kml and Folder elements, and
 * KmlBoxAndEnd closes them again together with a LatLonBox and a GroundOverlay, which must be
 * opened between the two.
 */
#include "maps/kml_text.h"

#include "core/paths.h"

#include <cstdio>

std::string EscapeXmlText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    // The output is not scanned again, so the & of a written entity stays single; input "a&lt;"
    // becomes "a&amp;lt;".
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
    // A shorter name is kept whole, since the unsigned subtraction would wrap. "map.kml" is cut to
    // "map.", so the dot survives.
    if (name.size() >= 3)
        name.resize(name.size() - 3);
    return name + "jpg";
}

const char* const kKmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
                             "  <Folder>\n";

std::string KmlBoxAndEnd(double north, double south, double east, double west) {
    char text[512];
    // %f writes six decimals, about 0.1 m of latitude.
    std::snprintf(text, sizeof text,
                  "\t    <north>%f</north>\n"
                  "\t    <south>%f</south>\n"
                  "\t    <east>%f</east>\n"
                  "\t    <west>%f</west>\n"
                  "\t    <rotation>0.0</rotation>\n"
                  "      </LatLonBox>\n"
                  "    </GroundOverlay>\n"
                  "  </Folder>\n"
                  "</kml>\n",
                  north, south, east, west);
    return text;
}
