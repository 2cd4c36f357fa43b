#include "colors.h"

#include <QFontDatabase>

namespace orvik::colors {

const QString& captionFamily() {
    // Looked up once: the font list does not change while the program runs.
    static const QString family =
        QFontDatabase::hasFamily(textfont) ? textfont : QStringLiteral("DejaVu Sans");
    return family;
}

}  // namespace orvik::colors
