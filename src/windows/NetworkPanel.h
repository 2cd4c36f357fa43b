#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QComboBox;
class QLabel;

namespace orvik {

// One network interface as the panel shows it.
struct InterfaceInfo {
    QString hardwareAddress;
    QHostAddress ip;
    QHostAddress netmask;
    QHostAddress broadcast;
};

// The network pop-up and its four labels. Choosing an interface shows its
// addresses and moves the control server to it; nothing happens before a choice.
class NetworkPanel : public QObject {
    Q_OBJECT

public:
    struct Labels {
        QLabel* macaddressfield;
        QLabel* ipaddressfield;
        QLabel* subnetmaskfield;
        QLabel* bcast;
    };
    using MoveServer = std::function<void(const QHostAddress&)>;
    using Broadcast = std::function<QString()>;
    using Interfaces = std::function<QList<InterfaceInfo>()>;

    // current reads the interfaces as they are at the moment of a choice; without
    // it a choice uses the list the panel was filled from.
    NetworkPanel(QComboBox* net, Labels labels, MoveServer moveServer, Broadcast udpBroadcast,
                 QObject* parent = nullptr, Interfaces current = {});

    // The opening action: one entry "N/W-i" per interface, none selected.
    void fill(const QList<InterfaceInfo>& interfaces);
    void choose(int index);

    static QList<InterfaceInfo> systemInterfaces();
    // The broadcast address of the interface that holds address, or of the
    // first interface that has one when address is the any-address.
    static QString broadcastFor(const QHostAddress& address, const QList<InterfaceInfo>& interfaces);

private:
    QComboBox* net_;
    Labels labels_;
    MoveServer moveServer_;
    Broadcast udpBroadcast_;
    Interfaces current_;
    QList<InterfaceInfo> interfaces_;
};

}  // namespace orvik
