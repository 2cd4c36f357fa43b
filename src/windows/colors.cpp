#include "colors.h"

#include <QFontDatabase>

namespace orvik::colors {

const QString& captionFamily() {
    // Looked up once: the font list does not change while the program runs.
    // Liberation Sans comes closest to the design font's widths, so captions
    // fit their keys; DejaVu Sans is there on every machine we install.
    static const QString family = [] {
        for (const QString& candidate : {textfont, QStringLiteral("Liberation Sans")}) {
            if (QFontDatabase::hasFamily(candidate)) return candidate;
        }
        return QStringLiteral("DejaVu Sans");
    }();
    return family;
}

}  // namespace orvik::colors
