// Map outputs of a projection: the scale bar and the map KML file.

#include "maps/geo_proj.h"

#include "core/save_file.h"
#include "maps/kml_text.h"
#include "platform/dc.h"
#include "platform/shell.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace {

// The mutex and the address are function statics, so they are built on first use and are ready
// even for calls made during static initialisation.
std::mutex& IconLock() {
    static std::mutex m;
    return m;
}
std::string& IconServer() {
    static std::string address = "http://maps.google.com";
    return address;
}

} // namespace

void QZ_GeoProj::SetMapIconServer(const std::string& address) {
    std::lock_guard<std::mutex> guard(IconLock());
    IconServer() = address;
}

std::string QZ_GeoProj::GetMapIconServer() {
    std::lock_guard<std::mutex> guard(IconLock());
    // The copy is made before the guard releases the lock, so the caller's string is unaffected by
    // a later change of server.
    return IconServer();
}

// Draws four segments of 1000 units each, alternately outlined and black, with labels at 0, 2000
// and 4000. One segment stands for 1 / scale km.
void QZ_GeoProj::DrawScaleBar(platform::DC& dc, int x, int y, double scale) const {
    const platform::Pen previousPen =
        dc.SelectPen(platform::Pen{platform::PenStyle::Solid, 20, platform::kBlack});
    const platform::BackgroundMode previousMode = dc.SetBkMode(platform::BackgroundMode::Transparent);
    // The alignment is left as set here: only pen, brush and background mode are given back.
    dc.SetTextAlign(platform::TextAlign::Bottom | platform::TextAlign::Center);
    const int start = x;
    for (int q = 0; q <= 4; q += 2) {
        char label[32];
        // From about 1 upward the labels are in metres: scale 2 gives 0, 1000, 2000m, and scale
        // 0.5 gives 0, 4, 8km. The 0.001 keeps a quotient just below a whole number from being
        // floored to the one before.
        if (scale > 0.999)
            std::snprintf(label, sizeof label, q == 4 ? "%-dm" : "%-d",
                          static_cast<int>(std::floor(q * 1000 / scale + 0.001)));
        else
            std::snprintf(label, sizeof label, q == 4 ? "%-dkm" : "%-d",
                          static_cast<int>(std::floor(q / scale + 0.001)));
        dc.TextOut(x, y + 200, label);
        if (q < 4)
            dc.Rectangle(x, y, x + 1000, y + 150);
        x += 2000;
    }
    // Selected only after the loop, so the first and third segments keep the caller's brush.
    const platform::Brush previousBrush = dc.SelectBrush(platform::Brush::SolidBrush(platform::kBlack));
    dc.Rectangle(start + 1000, y, start + 2000, y + 150);
    dc.Rectangle(start + 3000, y, start + 4000, y + 150);
    dc.SelectBrush(previousBrush);
    dc.SelectPen(previousPen);
    dc.SetBkMode(previousMode);
}

void QZ_GeoProj::WriteMapKml(const std::string& path, const float* box) const {
    double east = box_.east, west = box_.west, north = box_.north, south = box_.south;
    if (box) {
        // The caller's box is ordered east, west, north, south, unlike the arguments of
        // KmlBoxAndEnd below.
        east = box[0];
        west = box[1];
        north = box[2];
        south = box[3];
    }
    const std::string link = EscapeXmlText(KmlPictureLink(path));
    // The path starts with a slash, so the server address should not end in one. Escaping keeps
    // characters such as an ampersand from breaking the XML.
    const std::string icon = EscapeXmlText(GetMapIconServer() + "/mapfiles/kml/paddle/E.png");
    const int written = SaveThroughTemporary(path, [&](std::FILE* f) {
        std::string text = std::string(kKmlHead) + "    <name>ZurAzad</name>\n";
        struct LineStyle {
            const char* id;
            const char* width;
            const char* colour;
        };
        // KML colours are written alpha, blue, green, red, so ff0000ff is opaque red and ffff0000
        // opaque blue.
        for (const LineStyle& s :
             {LineStyle{"s_fault", "3", "ff0000ff"}, LineStyle{"s_reserv", "2", "ffff0000"},
              LineStyle{"s_white", "2", "ffffffff"}, LineStyle{"s_route", "2", "ffffff00"}}) {
            text += std::string("\t<Style id=\"") + s.id + "\">\n\t\t<LineStyle>\n\t\t\t<width>" + s.width +
                    "</width>\n\t\t\t<color>" + s.colour + "</color>\n\t\t</LineStyle>\n\t</Style>\n";
        }
        text += "\t<Style id=\"s_eq\">\n"
                "\t\t<IconStyle>\n"
                "\t\t\t<color>ff0000ff</color>\n"
                "\t\t\t<scale>1.0</scale>\n"
                "\t\t\t<Icon>\n"
                "\t\t\t\t<href>" +
                icon +
                "</href>\n"
                "\t\t\t</Icon>\n"
                "\t\t\t<hotSpot x=\"32\" y=\"1\" xunits=\"pixels\" yunits=\"pixels\"/>\n"
                "\t\t</IconStyle>\n"
                "\t\t<LabelStyle>\n"
                "\t\t\t<scale>0.5</scale>\n"
                "\t\t\t<color>ffffffff</color>\n"
                "\t\t</LabelStyle>\n"
                "\t</Style>\n"
                "    <GroundOverlay>\n"
                "      <name>ZurAzad_map</name>\n"
                "      <Icon>\n"
                "        <href>" +
                link + "</href>\n      </Icon>\n      <LatLonBox>\n";
        text += KmlBoxAndEnd(north, south, east, west);
        // fputs reports failure with a negative value; the callback turns that into 0, its failure
        // result for SaveThroughTemporary.
        const bool ok = std::fputs(text.c_str(), f) >= 0;
        return ok ? 1 : 0;
    });
    // The file is opened only after a nonzero save result, so a failed save does not launch a
    // viewer.
    if (written)
        platform::ShellOpen(path);
}
