#pragma once

#include <QMainWindow>

#include "FailureAlert.h"
#include "MainControls.h"

namespace orvik {

class Device;
class MicampWindow;
class MetersWindow;
class ModuleTabPanel;
class NetworkPanel;
enum class DeviceText;

// The main window: shows one device and calls its operations; the Mic/Line Amps
// and meters windows come and go with the device's state for them.
class main : public QMainWindow {
    Q_OBJECT

public:
    explicit main(Device& device);
    ~main() override;

    Device& device() const { return device_; }
    const MainControls& controls() const { return controls_; }
    ModuleTabPanel* TabPanel1() const { return tabPanel_; }
    NetworkPanel& networkPanel() const { return *networkPanel_; }
    const FailureAlert& alert() const { return alert_; }
    // Each opens its window on first use.
    MicampWindow& micampWindow();
    MetersWindow& metersWindow();
    bool hasMicampWindow() const { return micamp_ != nullptr; }
    bool hasMetersWindow() const { return meters_ != nullptr; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void anchorToCentralArea();
    void connectControls();
    void followDevice();
    void showText(DeviceText which);
    void pressTest();
    template <typename Window, typename State, typename Discard>
    void openSideWindow(Window*& window, State& state, Discard discard);
    void openMicampWindow();
    void openMetersWindow();
    void closeMicampWindow();
    void closeMetersWindow();
    void showMicamp();
    void showMeters();
    void showWindow(QWidget* window);

    Device& device_;
    FailureAlert alert_;
    MainControls controls_;
    ModuleTabPanel* tabPanel_;
    NetworkPanel* networkPanel_;
    MicampWindow* micamp_ = nullptr;
    MetersWindow* meters_ = nullptr;
};

}  // namespace orvik
