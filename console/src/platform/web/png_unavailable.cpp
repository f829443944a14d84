// Frame capture to PNG files is a desktop setting: the web build has no PNG library, and the
// page shows its frames on the canvas instead.
#include "host/png_writer.h"

namespace console::host {

bool writePng(const std::string& path, const gs::Picture&, std::string* error) {
    if (error != nullptr)
        *error = "PNG capture is not available in the browser (" + path + ")";
    return false;
}

}  // namespace console::host
