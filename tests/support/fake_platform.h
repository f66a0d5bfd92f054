/*
 * Two platform fakes: a window facility that logs requests in `calls` and mirrors options and
 * visibility in plain fields, and an app-info source that returns the version and build it was
 * constructed with.
 */
#pragma once

#include "platform/app_info.h"
#include "platform/window_facility.h"

#include <QStringList>
#include <QWidget>

namespace veltvpn::test {

// Records what the library asks of the window; shows nothing.
class FakeWindowFacility final : public WindowFacility {
public:
    QStringList calls;
    WindowOptions applied;
    QWidget* content = nullptr;
    bool visible = false;
    // The fake never changes this; a test sets it to choose what isMinimized answers.
    bool minimized = false;
    std::function<void()> closeHandler;

    void ensureInitialized() override { calls << QStringLiteral("init"); }
    // The callback runs synchronously after the options are stored, so the caller's ready-to-show
    // step finishes inside this call.
    void waitUntilReadyToShow(const WindowOptions& options, std::function<void()> callback) override {
        calls << QStringLiteral("options");
        applied = options;
        callback();
    }
    // Stored without an entry in calls; only init, options, show, focus, hide, destroy and repaint
    // are logged.
    void setContent(QWidget* widget) override { content = widget; }
    void show() override {
        calls << QStringLiteral("show");
        visible = true;
    }
    void focus() override { calls << QStringLiteral("focus"); }
    void hide() override {
        calls << QStringLiteral("hide");
        visible = false;
    }
    bool isVisible() const override { return visible; }
    bool isMinimized() const override { return minimized; }
    // Only a preventing call keeps the handler; turning prevention off drops any stored one, so
    // closeHandler is empty whenever closing is allowed.
    void setPreventClose(bool prevent, std::function<void()> handler) override {
        closeHandler = prevent ? std::move(handler) : std::function<void()>{};
    }
    void destroy() override { calls << QStringLiteral("destroy"); }
    void requestRepaint() override { calls << QStringLiteral("repaint"); }
};

class FakeAppInfo final : public AppInfo {
public:
    FakeAppInfo(QString version, QString build) : _version(std::move(version)), _build(std::move(build)) {}
    QString version() const override { return _version; }
    QString buildNumber() const override { return _build; }

private:
    QString _version;
    QString _build;
};

}  // namespace veltvpn::test
