// The HTML image browser.

#include "plot/image_browser.h"

#include "core/text.h"
#include "plot/image_file.h"
#include "plot/image_io.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <system_error>
#include <vector>

namespace {

// Each line that Lines joins and each table row added to the menu ends with this pair, so both
// pages keep one line ending throughout.
const char* const kCrLf = "\r\n";

// A path in an unquoted attribute: every byte that could end the value or change the URL is
// percent-encoded.
std::string UrlInAttribute(const std::string& path) {
    std::string out;
    // The bytes are taken as unsigned because isalnum is undefined for negative values, and a
    // signed byte would print more than two digits after the percent sign. "my pic.bmp" becomes
    // "my%20pic.bmp", and a percent sign in the name becomes "%25", so it is not read as an
    // escape.
    for (unsigned char c : path) {
        if (c >= 0x80 || std::isalnum(c) || std::strchr("/._-~:,+", c))
            out += static_cast<char>(c);
        else
            out += Format("%%%02X", c);
    }
    return out;
}

// A file name as a JavaScript string inside an unquoted attribute. The script writes the value
// into the frame's HTML, so it is HTML-escaped first; anything but plain characters then becomes
// a \xHH escape.
std::string NameInScript(const std::string& name) {
    std::string html;
    // One pass over the characters, so the ampersand of an entity just written is not escaped
    // again.
    for (char c : name) {
        switch (c) {
        case '&':
            html += "&amp;";
            break;
        case '<':
            html += "&lt;";
            break;
        case '>':
            html += "&gt;";
            break;
        case '"':
            html += "&quot;";
            break;
        case '\'':
            html += "&#39;";
            break;
        default:
            html += c;
        }
    }
    std::string out;
    // The second pass also covers the entities from the first: "a&b.bmp" is "a&amp;b.bmp" by now
    // and leaves as "a\x26amp\x3Bb.bmp". With no space, quote or angle bracket left, the unquoted
    // attribute cannot end early.
    for (unsigned char c : html) {
        if (c >= 0x80 || std::isalnum(c) || std::strchr("._-~+,", c))
            out += static_cast<char>(c);
        else
            out += Format("\\x%02X", c);
    }
    return out;
}

// Commit is reached only after the whole text went out; a failed open or a short write returns
// false before it.
bool WriteText(const std::string& path, const std::string& text) {
    image_io::TempFile out(path);
    if (!out.File())
        return false;
    if (std::fwrite(text.data(), 1, text.size(), out.File()) != text.size())
        return false;
    return out.Commit();
}

std::string Lines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) {
        text += line;
        text += kCrLf;
    }
    return text;
}

// Returns the menu page up to and including the opening TABLE tag; WriteImageIndexHtml appends the
// rows and the closing tags. In the script, loadImg writes a page around the picture into frm_img
// and remembers the name in ldFile, so newWidth can redraw it. It then calls loadTxt, which opens
// the matching text file in frm_txt: "photo.bmp" gives "photo.txt".
std::string MenuHead() {
    return Lines(
        {"<HTML>",
         "<HEAD>",
         "<TITLE>Menu</TITLE>",
         "<script language=\"JavaScript1.2\">",
         "<!--",
         "var doc_img = parent.frm_img.document;",
         "var imgW = 0;",
         "var ldFile=\"\"; ",
         "function newWidth(w)",
         "{",
         "  imgW = w;",
         "  if(ldFile != \"\") loadImg(ldFile);",
         "}",
         "function loadTxt(file){",
         "  var l = file.indexOf(\".\", 2);",
         "  file  = file.substring(0, l) + \".txt\";",
         "  window.open(file, \"frm_txt\");",
         "}",
         "function loadImg(file){",
         "  doc_img.open();",
         "  doc_img.write(\"<HTML><HEAD><TITLE>\"+file+\"</TITLE></HEAD>\");",
         "  if (imgW<=0) {",
         "    doc_img.write(\"<img src=\\\"\"+file+\"\\\" width=\\\"100%\\\" alt=\\\"\"+file+\"\\\">\");",
         "  }else{",
         "    doc_img.write(\"<img src=\\\"\"+file+\"\\\" width=\"+imgW+\" alt=\\\"\"+file+\"\\\">\"); ",
         "  }",
         "  doc_img.write(\"<br>\"+file);",
         "  doc_img.write(\"</BODY>\");",
         "  doc_img.write(\"</HTML>\");",
         "  ldFile=file;",
         "  loadTxt(file);",
         "}",
         "// End -->",
         "</script>",
         "</HEAD>",
         "<BODY>",
         "<FORM>",
         "      Width:",
         "      <SELECT NAME=\"s2\" onChange=newWidth(s2.value)>",
         "      <OPTION VALUE=\"100%\">100%",
         "      <OPTION VALUE=\"200\">240",
         "      <OPTION VALUE=\"300\">320",
         "      <OPTION VALUE=\"400\">480",
         "      <OPTION VALUE=\"600\">640",
         "      <OPTION VALUE=\"800\">800",
         "      <OPTION VALUE=\"1000\">1000",
         "  </FORM>",
         "<TABLE BORDER=0 ALIGN=CENTER CELLPADDING=0 CELLSPACING=1>"});
}

} // namespace

// The folder is joined to names without a separator, so it must be empty or end in one. The
// listing is finished before the first thumbnail is saved, so files written by the loop do not
// turn up as its input.
int WriteImageIndexHtml(const std::string& folder, const std::string& prefix, int width, int height,
                        bool percent, bool pages, ImageBrowserView* view) {
    std::vector<std::string> names;
    {
        std::error_code error;
        std::filesystem::directory_iterator it(folder.empty() ? std::string(".") : folder, error);
        if (error)
            return 0;
        for (const auto& entry : it) {
            // With an error code, an entry whose type cannot be read is passed over instead of
            // throwing.
            std::error_code statError;
            if (entry.is_regular_file(statError))
                names.push_back(entry.path().filename().string());
        }
    }
    // Directory order is unspecified; sorting by bytes gives the same menu order on each run, with
    // capitals ahead of small letters.
    std::sort(names.begin(), names.end());
    std::string menu;
    if (pages) {
        const std::string index =
            Lines({"<HTML>", "<HEAD>", "<TITLE>Melto</TITLE>", "</HEAD>", "<FRAMESET COLS=240,*>",
                   "  <FRAME NAME=menu SRC=Menu.htm SCROLLING=AUTO>", "  <FRAMESET ROWS=90%,*>",
                   "    <FRAME NAME=\"frm_img\" SCROLLING=AUTO>",
                   "    <FRAME NAME=\"frm_txt\" SCROLLING=AUTO>", "  </FRAMESET>", "</FRAMESET>", "</HTML>"});
        // Written before the slow work, so a folder that cannot be written to ends the call before
        // a picture is loaded.
        if (!WriteText(folder + "Index.htm", index))
            return 0;
        menu = MenuHead();
    }
    int count = 0;
    for (const std::string& name : names) {
        // The match is at any place in the name, not only at its start. A prefix containing "s_"
        // therefore keeps the thumbnails of one run out of the next.
        if (name.find("s_") != std::string::npos)
            continue;
        const std::string source = folder + name;
        ImageDesc image;
        if (LoadImageFile(source, image) != kImageOk)
            continue;
        if (view) {
            view->Navigate(source);
            view->SendCommand(15);
        }
        const int iw = image.Width(), ih = image.Height();
        int tw, th;
        if (percent) {
            // Here width and height are percentages: 640 pixels at 25 give 160. The product is
            // formed in 64 bits because a wide picture times the percentage may exceed an int.
            tw = static_cast<int>(static_cast<std::int64_t>(iw) * width / 100);
            th = static_cast<int>(static_cast<std::int64_t>(ih) * height / 100);
        } else {
            // The smaller ratio makes the picture fit the box and keeps its proportions: 640 x 480
            // in 100 x 100 gives 0.15625, so 100 x 75. Pictures smaller than the box are enlarged.
            const double s = std::min(static_cast<double>(width) / iw, static_cast<double>(height) / ih);
            tw = static_cast<int>(iw * s);
            th = static_cast<int>(ih * s);
        }
        ImageDesc thumbnail;
        if (AllocImage(thumbnail, tw, th, image.BitsPerPixel()) != kImageOk)
            continue;
        ResizeImageInto(image, thumbnail);
        const std::string thumbnailPath = folder + prefix + name;
        SaveImageFile(thumbnailPath, thumbnail, 75);
        FreeImage(thumbnail);
        if (view) {
            view->Navigate(thumbnailPath);
            view->SendCommand(15);
        }
        if (pages) {
            // Two cells make a row. The count rises only after a thumbnail was handled, so skipped
            // files leave no gap in the table.
            if (count % 2 == 0)
                menu += std::string(" <TR>") + kCrLf;
            menu += "  <TD><image src=" + UrlInAttribute(thumbnailPath) + " onMouseDown=loadImg(\"" +
                    NameInScript(name) + "\")></TD>" + kCrLf;
            if (count % 2 == 1)
                menu += std::string(" </TR>") + kCrLf;
        }
        ++count;
    }
    if (!pages)
        return count;
    // An odd count leaves the last row open, so a blank cell fills it and closes it.
    if (count % 2 == 1)
        menu += std::string("  <TD> </TD>") + kCrLf + " </TR>" + kCrLf;
    menu += Lines({"</BODY>", "</HTML>"});
    WriteText(folder + "Menu.htm", menu);
    return count;
}
