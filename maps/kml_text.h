#pragma once
// Text placed into KML files: XML's special characters written as entities.

#include <string>

// & < > " and ' as &amp; &lt; &gt; &quot; &apos;; everything else as it is.
std::string EscapeXmlText(const std::string& text);

// The picture a KML overlay names: the file name without its folder, its last three characters
// replaced by "jpg" (map.kml links to map.jpg beside it).
std::string KmlPictureLink(const std::string& kmlPath);

// The opening lines of a KML 2.2 file up to its folder.
extern const char* const kKmlHead;
// The overlay's box lines and the closing lines of the overlay, the folder and the file.
std::string KmlBoxAndEnd(double north, double south, double east, double west);
