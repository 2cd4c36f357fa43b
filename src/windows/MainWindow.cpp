/*
 * Builds the main window for one Device. The left-column controls, the module tab panel and the
 * network panel sit on a central widget at design coordinates. Control signals call Device
 * operations, and Device signals update the shown texts, the pause box and the side windows. The
 * Mic/Line Amps and meters windows are opened when the device reports their state or when a button
 * asks for them. A destroyed handler then clears their pointer and tells the device to discard
 * that state. Resizes of the central widget stretch the panels anchored to the right and bottom.
 */
#include "MainWindow.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>

#include "ControlServer.h"
#include "Device.h"
#include "NetworkPanel.h"
#include "MetersWindow.h"
#include "MicampWindow.h"
#include "ModuleTabPanel.h"
#include "CellGridModel.h"
#include "GridView.h"
#include "MainMenu.h"

namespace orvik {

namespace {

// The central area's design size; anchorToCentralArea grows panels by how far the real size
// exceeds it.
constexpr int designWidth = 1381;
constexpr int designHeight = 609;

QString fromBytes(const std::string& bytes) { return CellGridModel::displayText(bytes); }

}  // namespace

main::main(Device& device)
    : device_(device), alert_(this), controls_(), tabPanel_(nullptr), networkPanel_(nullptr) {
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Orvik Emulator 2"));
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    buildMainMenu(this);
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralArea"));
    setCentralWidget(central);
    // Starting at the design size means the anchored panels start with zero growth.
    central->resize(designWidth, designHeight);
    // The filter is installed before tabPanel_ exists, which is why eventFilter checks it for
    // null.
    central->installEventFilter(this);
    RoutingState& routing = device_.routingState();
    controls_ = MainControls::build(central, device_.lb1(), device_.rxlbLog(), routing.lblink());
    tabPanel_ = new ModuleTabPanel(routing, central);
    tabPanel_->setGeometry(430, 3, 944, 594);
    const MainControls& c = controls_;
    // Gets the interface combo box and the four address labels; choosing an interface goes to the
    // device, and the broadcast text is derived from the UDP socket's local address.
    networkPanel_ = new NetworkPanel(
        c.net, {c.macaddressfield, c.ipaddressfield, c.subnetmaskfield, c.bcast},
        [this](const QHostAddress& address) { device_.chooseInterface(address); },
        [this] {
            return NetworkPanel::broadcastFor(device_.UDPSocket1().localAddress(),
                                              NetworkPanel::systemInterfaces());
        },
        this, &NetworkPanel::systemInterfaces);
    networkPanel_->fill(NetworkPanel::systemInterfaces());
    setMinimumSize(64, 64);
    // The menu bar's height is added so the central area still gets the full design height.
    resize(designWidth, designHeight + menuBar()->sizeHint().height());
    // The initial texts are set before connectControls, so filling the address fields does not
    // echo back into the device through textChanged.
    for (DeviceText which : {DeviceText::alive, DeviceText::sysdelay, DeviceText::cellText,
                             DeviceText::taddress, DeviceText::taddress2}) {
        showText(which);
    }
    connectControls();
    followDevice();
}

main::~main() {
    closeMicampWindow();
    closeMetersWindow();
}

void main::connectControls() {
    const MainControls& c = controls_;
    connect(c.BevelButton2, &QPushButton::clicked, this, &main::pressTest);
    connect(c.test, &QLineEdit::returnPressed, this, &main::pressTest);
    // Clear empties the logs, while Clear-All calls the device's wider clearAll.
    connect(c.BevelButton4, &QPushButton::clicked, this, [this] { device_.clearLogs(); });
    connect(c.kclear, &QPushButton::clicked, this, [this] { device_.clearAll(); });
    connect(c.BevelButton1, &QPushButton::clicked, this, [this] { device_.rebuildLinks(); });
    connect(c.kclosetcp, &QPushButton::clicked, this, [this] { device_.closeConnections(); });
    connect(c.BevelButton7, &QPushButton::clicked, this, &main::showMicamp);
    connect(c.BevelButton8, &QPushButton::clicked, this, &main::showMeters);
    connect(c.chkpause, &QCheckBox::toggled, this, [this](bool on) { device_.setPaused(on); });
    // Sent on every keystroke, not only when editing ends.
    connect(c.taddress, &QLineEdit::textChanged, this, [this](const QString& text) {
        device_.setText(DeviceText::taddress, text.toStdString());
    });
    connect(c.taddress2, &QLineEdit::textChanged, this, [this](const QString& text) {
        device_.setText(DeviceText::taddress2, text.toStdString());
    });
    connect(tabPanel_, &ModuleTabPanel::cellTextClicked, this, [this](const QString& text) {
        device_.setText(DeviceText::cellText, text.toStdString());
    });
}

void main::followDevice() {
    connect(&device_, &Device::textChanged, this, &main::showText);
    connect(&device_, &Device::pausedChanged, controls_.chkpause, [this](bool on) {
        // Blocking the box's signals keeps the toggle from going back to the device as a new
        // setPaused.
        const QSignalBlocker quiet(controls_.chkpause);
        controls_.chkpause->setChecked(on);
    });
    connect(&device_, &Device::outOfBounds, this, [this] { alert_.showOutOfBounds(); });
    connect(&device_, &Device::micampMade, this, &main::openMicampWindow);
    connect(&device_, &Device::micampDiscarding, this, &main::closeMicampWindow);
    connect(&device_, &Device::metersMade, this, &main::openMetersWindow);
    connect(&device_, &Device::metersDiscarding, this, &main::closeMetersWindow);
    // State made before this window existed has already missed the made signals, so it is opened
    // here.
    if (device_.micampIfMade()) openMicampWindow();
    if (device_.metersIfMade()) openMetersWindow();
}

void main::showText(DeviceText which) {
    const QString text = fromBytes(device_.text(which));
    const MainControls& c = controls_;
    switch (which) {
        case DeviceText::alive: return c.alive->setText(text);
        case DeviceText::sysdelay: return c.sysdelay->setText(text);
        case DeviceText::cellText: return c.Label1->setText(text);
        case DeviceText::taddress:
            // The device's change signal follows each edit, so the field is touched only when the
            // text really differs; setText would move the cursor and clear undo history.
            if (c.taddress->text() != text) c.taddress->setText(text);
            return;
        case DeviceText::taddress2:
            if (c.taddress2->text() != text) c.taddress2->setText(text);
            return;
    }
}

void main::pressTest() { device_.test(controls_.test->text().toStdString()); }

// The window goes when the user closes it, and takes the device's state with it.
template <typename Window, typename State, typename Discard>
void main::openSideWindow(Window*& window, State& state, Discard discard) {
    // At most one window of each kind; a second request leaves the existing one alone.
    if (window) return;
    window = new Window(state, this);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // A controller's command opens it beside the user's work, not in its way;
    // the buttons bring it to the front on purpose.
    window->setAttribute(Qt::WA_ShowWithoutActivating);
    Window** held = &window;  // a member of this window, so it outlives the connection
    // Runs however the window goes, by the user's close or by delete: the member is cleared and
    // the device discards the window's state.
    connect(window, &QObject::destroyed, this, [held, discard] {
        *held = nullptr;
        discard();
    });
    window->show();
}

void main::openMicampWindow() {
    openSideWindow(micamp_, device_.micampState(), [this] { device_.discardMicamp(); });
}

void main::openMetersWindow() {
    openSideWindow(meters_, device_.meterUnit(), [this] { device_.discardMeters(); });
}

// The member is cleared before the delete, so the destroyed handler finds it already null.
void main::closeMicampWindow() { delete std::exchange(micamp_, nullptr); }

void main::closeMetersWindow() { delete std::exchange(meters_, nullptr); }

MicampWindow& main::micampWindow() {
    device_.micampState();
    openMicampWindow();
    // Non-null here: openMicampWindow has just created the window if it was missing.
    return *micamp_;
}

MetersWindow& main::metersWindow() {
    device_.meterUnit();
    openMetersWindow();
    return *meters_;
}

void main::showWindow(QWidget* window) {
    // Clears only the minimised flag, then shows, raises and activates, overriding the
    // no-activation open.
    window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}

void main::showMicamp() { showWindow(&micampWindow()); }

void main::showMeters() { showWindow(&metersWindow()); }

void main::closeEvent(QCloseEvent* event) {
    // Closing the main window ends the event loop with status 0 even while side windows are open.
    event->accept();
    QCoreApplication::exit(0);
}

bool main::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize && tabPanel_) {
        anchorToCentralArea();
    }
    return QMainWindow::eventFilter(watched, event);
}

// Controls anchored to the right or bottom edge grow with the window.
void main::anchorToCentralArea() {
    // The tab panel grows in both directions; the Links box and grid only in height. Example: a
    // 1481 by 709 area grows by 100 each way, giving a 1044 by 694 tab panel, a 236 px box and a
    // 205 px grid.
    const QSize area = centralWidget()->size();
    const int grow = area.height() - designHeight;
    tabPanel_->resize(944 + area.width() - designWidth, 594 + grow);
    controls_.GroupBox3->resize(392, 136 + grow);
    controls_.lblink->resize(375, 105 + grow);
}

}  // namespace orvik
