#pragma once

#include <QString>

// The look shared by every key.
namespace orvik::colors {

// The family every key caption is drawn in.
inline const QString textfont = QStringLiteral("tahoma");

// The installed family that draws the captions: textfont itself when the system
// has it, otherwise a sans-serif of similar metrics. Needs a GUI application.
const QString& captionFamily();

}  // namespace orvik::colors
