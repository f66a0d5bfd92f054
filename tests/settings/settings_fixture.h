/*
 * Builds a full app root for settings tests. The constructor registers a fake app-info service;
 * openSettings then creates a VeltVpnApp over the test's graph, with a probe home screen and a
 * probe sign-in maker, and pushes a SettingsScreen wired to recording seams. The seams record
 * opened URLs and suggested save names, and answer a save only when savePath is set. The helpers
 * find widgets by object name under the root, click buttons, and drain posted events and deferred
 * deletes, so later lookups see only live widgets. The root is built over *graph, so it must go
 * before that graph does.
 */
#pragma once

#include "connection_fixture.h"
#include "fake_platform.h"
#include "l10n/app_localizations.h"
#include "main/navigator.h"
#include "main/veltvpn_app.h"
#include "screens/settings/settings_screen.h"
#include "views/transient_messages.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace veltvpn::test {

// A screen that shows one translated text, standing in for the screens of other parts.
class ProbeScreen final : public QWidget {
public:
    // The object name lets tests find each probe. The label stays empty until a LanguageChange
    // event arrives.
    explicit ProbeScreen(const QString& name) : label(new QLabel(this)) {
        setObjectName(name);
        (new QVBoxLayout(this))->addWidget(label);
    }
    // Public so tests can read the shown text directly, as in home->label->text().
    QLabel* label;

protected:
    // Shows the last string of AppLocalizations::of(this). The settings tests expect it to read
    // Back, Назад or 返回. The base call keeps QWidget's own handling.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange) label->setText(AppLocalizations::of(this).back());
        QWidget::changeEvent(event);
    }
};

// Runs pending deleteLater deletions now, since processEvents alone may leave them queued. Without
// this, popped screens and closed dialogs could still be found by name.
inline void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The root over the real state graph with a home stand-in, and the settings screen opened on top of it.
class SettingsTest : public ConnectionTest {
protected:
    // Version 1.4.2 with build 17; the tests expect "1.4.2 (17)" and "Installed 1.4.2" from these
    // values.
    SettingsTest() {
        platform.registerService<AppInfo>(QStringLiteral("app_info"), std::make_shared<FakeAppInfo>("1.4.2", "17"));
    }
    // The root is built over *graph, so it is destroyed in this body, before the base fixture's
    // members are torn down.
    ~SettingsTest() override { root.reset(); }

    // system is what the root's system-locale callback returns, so each test picks the system
    // language. A second call after resetting root and graph acts as an app restart.
    void openSettings(QStringList system = {"en-US"}) {
        root = std::make_unique<VeltVpnApp>(*graph, [this] { return home = new ProbeScreen("home"); },
                                            [system] { return system; });
        ScreenMakers makers;
        // Only the login maker is set. signInScreen stays null until the root actually builds the
        // sign-in screen, which the log-out tests check.
        makers.login = [this](AppGraph&) -> QWidget* { return signInScreen = new ProbeScreen("signIn"); };
        root->setScreens(makers);
        root->resize(440, 820);
        settings = new SettingsScreen(*graph, seams());
        root->navigator().push(settings);
        QCoreApplication::processEvents();
    }

    // The first seam records each URL the screen asks to open. The second records the suggested
    // file name and calls back with savePath only when a test set one; otherwise the callback is
    // never invoked.
    SettingsSeams seams() {
        return {[this](QUrl url) { opened.push_back(url); },
                [this](QWidget*, QString name, std::function<void(QString)> chosen) {
                    suggestedNames << name;
                    if (!savePath.isEmpty()) chosen(savePath);
                }};
    }

    template <class W = QWidget>
    W* find(const QString& name) const {
        return root->findChild<W*>(name);
    }
    // A missing button is reported as a test failure and the click is skipped, instead of
    // dereferencing null.
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        if (!button) {
            ADD_FAILURE() << "no button " << name.toStdString();
            return;
        }
        button->click();
        QCoreApplication::processEvents();
        flushDeletes();  // a closed dialog is gone, so that lookups find only live views
    }
    // Reads the root's transient messages, so it still works after the settings screen is popped.
    QString message() const { return root->messages().currentText(); }

    std::unique_ptr<VeltVpnApp> root;
    ProbeScreen* home = nullptr;
    ProbeScreen* signInScreen = nullptr;
    SettingsScreen* settings = nullptr;
    std::vector<QUrl> opened;
    QStringList suggestedNames;
    QString savePath;
};

}  // namespace veltvpn::test
