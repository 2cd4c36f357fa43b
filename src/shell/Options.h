#pragma once

#include <QHostAddress>
#include <QStringList>

namespace orvik {

// The command line. Without options the emulator behaves exactly like the
// device: windows shown, sockets on all addresses.
struct Options {
    bool headless = false;
    QHostAddress bindAddress{QHostAddress::AnyIPv4};

    // Parses the arguments; --help, --version and errors end the program here.
    static Options parse(const QStringList& arguments);
};

}  // namespace orvik
