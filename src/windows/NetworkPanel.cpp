/*
 * Fills a combo box with one entry per network interface. When the user makes a choice, it shows
 * that interface's MAC, IPv4 address and mask, moves the server to its address and shows the
 * broadcast text from the supplied callback. The static helpers read the system's interfaces and
 * find a broadcast address.
 */
#include "NetworkPanel.h"

#include <QComboBox>
#include <QLabel>
#include <QNetworkInterface>

namespace orvik {

NetworkPanel::NetworkPanel(QComboBox* net, Labels labels, MoveServer moveServer,
                           Broadcast udpBroadcast, QObject* parent, Interfaces current)
    : QObject(parent),
      net_(net),
      labels_(labels),
      moveServer_(std::move(moveServer)),
      udpBroadcast_(std::move(udpBroadcast)),
      current_(std::move(current)) {
    // activated fires only for user choices, not for the programmatic changes made in fill.
    connect(net_, &QComboBox::activated, this, &NetworkPanel::choose);
}

void NetworkPanel::fill(const QList<InterfaceInfo>& interfaces) {
    interfaces_ = interfaces;
    // Blocks signals while the items are added and the selection is cleared.
    const QSignalBlocker quiet(net_);
    for (qsizetype i = 0; i < interfaces.size(); ++i) net_->addItem(QStringLiteral("N/W-%1").arg(i));
    net_->setCurrentIndex(-1);
}

void NetworkPanel::choose(int index) {
    // A refreshed list can differ in length from the combo's entries, which is why the bounds
    // check comes after it.
    if (current_) interfaces_ = current_();
    if (index < 0 || index >= interfaces_.size()) return;
    const InterfaceInfo chosen = interfaces_[index];
    labels_.macaddressfield->setText(QStringLiteral("Mac:") + chosen.hardwareAddress);
    labels_.ipaddressfield->setText(QStringLiteral("IP: ") + chosen.ip.toString());
    labels_.subnetmaskfield->setText(QStringLiteral("Mask:") + chosen.netmask.toString());
    // The server moves only to a non-null address, but the labels change in either case.
    if (!chosen.ip.isNull()) moveServer_(chosen.ip);
    // The broadcast text comes from the callback, not from the chosen entry.
    labels_.bcast->setText(QStringLiteral("BCast: ") + udpBroadcast_());
}

QList<InterfaceInfo> NetworkPanel::systemInterfaces() {
    QList<InterfaceInfo> result;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        InterfaceInfo info{interface.hardwareAddress(), {}, {}, {}};
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            // Only the first IPv4 entry is kept. Interfaces without one stay listed with null
            // addresses, so list positions follow allInterfaces.
            if (entry.ip().protocol() != QAbstractSocket::IPv4Protocol) continue;
            info.ip = entry.ip();
            info.netmask = entry.netmask();
            info.broadcast = entry.broadcast();
            break;
        }
        result.append(info);
    }
    return result;
}

QString NetworkPanel::broadcastFor(const QHostAddress& address, const QList<InterfaceInfo>& interfaces) {
    const bool anyAddress = address == QHostAddress::AnyIPv4 || address == QHostAddress::Any;
    for (const InterfaceInfo& info : interfaces) {
        if (info.broadcast.isNull()) continue;
        // Returns the first match, and an empty string when no interface with a broadcast address
        // matches.
        if (anyAddress || info.ip == address) return info.broadcast.toString();
    }
    return QString();
}

}  // namespace orvik
