#pragma once

#include <QApplication>
#include <exception>
#include <functional>

namespace orvik {

// The application object. Its notify is the last chance for a failure that no
// event handler caught: the failure is reported and the program runs on.
class App : public QApplication {
public:
    using LastChance = std::function<void(std::exception_ptr)>;

    App(int& argc, char** argv) : QApplication(argc, argv) {}
    void setLastChance(LastChance handler) { lastChance_ = std::move(handler); }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    LastChance lastChance_;
};

}  // namespace orvik
