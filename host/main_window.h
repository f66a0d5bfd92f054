#pragma once

#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace veltvpn::host {

// The native main window: holds the library's root view and reports the user's close.
class MainWindow final : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 440;
    static constexpr int contentHeight = 820;

    MainWindow();

    void setContent(QWidget* content);
    // While set, a user's close is turned into a call of the handler and the window stays.
    void setCloseInterceptor(std::function<void()> interceptor) { _closeInterceptor = std::move(interceptor); }
    // Closes for real, bypassing the interceptor.
    void destroyWindow();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QVBoxLayout* _layout;
    std::function<void()> _closeInterceptor;
    bool _destroying = false;
};

}  // namespace veltvpn::host
