/*
 * Serves the web console's files from the resource tree under ":/console/", choosing the content
 * type from the file's suffix, and judges from the Accept header whether a client wants HTML.
 */
#include "ConsoleFiles.h"

#include <QFile>
#include <utility>

#include "HttpSupport.h"

namespace orvik {

namespace {

QByteArray contentType(const QString& file) {
    static const std::pair<const char*, const char*> types[] = {
        {".html", "text/html; charset=utf-8"},
        {".js", "text/javascript; charset=utf-8"},
        {".css", "text/css; charset=utf-8"},
        {".json", "application/json"},
        {".svg", "image/svg+xml"},
        {".png", "image/png"},
        {".ico", "image/x-icon"},
        {".txt", "text/plain; charset=utf-8"}};
    // The first matching suffix wins; any other name is sent as application/octet-stream.
    for (const auto& [suffix, type] : types) {
        if (file.endsWith(suffix)) return type;
    }
    return "application/octet-stream";
}

}  // namespace

bool hasConsole() { return QFile::exists(":/console/index.html"); }

QHttpServerResponse consoleFile(const QString& file) {
    // An empty name or any ".." segment is refused before a resource path is built from it.
    if (file.isEmpty() || file.split('/').contains("..")) fail(Status::NotFound, "no such file");
    QFile resource(":/console/" + file);
    if (!resource.open(QIODevice::ReadOnly)) fail(Status::NotFound, "no such file: " + quoted(file));
    return QHttpServerResponse(contentType(file), resource.readAll());
}

bool prefersHtml(const QHttpServerRequest& request) {
    const QByteArray accept = header(request, "accept");
    const qsizetype html = accept.indexOf("text/html");
    const qsizetype json = accept.indexOf("application/json");
    // Only the order of first appearance counts, not q-values: "text/html,application/json" gives
    // true, and "application/json,text/html" gives false.
    return html >= 0 && (json < 0 || html < json);
}

}  // namespace orvik
