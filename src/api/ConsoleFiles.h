#pragma once

#include <QHttpServerRequest>
#include <QHttpServerResponse>
#include <QString>

namespace orvik {

// The web console's files, from the program's resources. They hold no device
// data: a browser loads them before it can ask for the token.

// Whether the program was built with the console.
bool hasConsole();
// One file under /console/; a 404 HttpError for anything else.
QHttpServerResponse consoleFile(const QString& file);
// Whether the client (a browser) asks for HTML before JSON.
bool prefersHtml(const QHttpServerRequest& request);

}  // namespace orvik
