/*
 * Fakes of the clipboard, app lifecycle, URL opener and deep-link receiver, each with public
 * fields a test sets or reads, and the FirstRunTest fixture that registers them on the connection
 * fixture's graph. The lifecycle and deep-link fakes let the test fire their listeners, playing a
 * return to the app or an incoming link.
 */
#pragma once

#include "connection_fixture.h"
#include "main/navigator.h"
#include "main/veltvpn_app.h"
#include "platform/app_lifecycle.h"
#include "platform/clipboard.h"
#include "platform/deep_link_receiver.h"
#include "platform/url_opener.h"

#include <QList>
#include <QUrl>

#include <memory>

namespace veltvpn::test {

class FakeClipboard final : public Clipboard {
public:
    // An empty optional means the clipboard holds no text.
    std::optional<QString> content;
    std::optional<QString> text() const override { return content; }
};

class FakeLifecycle final : public AppLifecycle {
public:
    Registration onResumed(std::function<void()> action) override { return _resumed.add(std::move(action)); }
    // Lets the test play a resume to the listeners added through onResumed.
    void resume() { _resumed.notify(); }

private:
    Listeners<> _resumed;
};

class FakeUrlOpener final : public UrlOpener {
public:
    bool openable = true;
    QList<QUrl> opened;
    // canOpen answers the flag for every URL, while open records the URL and reports success even
    // when openable is false.
    bool canOpen(const QUrl&) const override { return openable; }
    bool open(const QUrl& url) override {
        opened << url;
        return true;
    }
};

class FakeDeepLinks final : public DeepLinkReceiver {
public:
    std::optional<QUrl> launchLink;
    bool failInitial = false;
    QCoro::Task<std::optional<QUrl>> initialLink() override {
        // Thrown inside the coroutine, so the failure surfaces where the caller awaits
        // initialLink.
        if (failInitial) throw std::runtime_error("no launch information");
        co_return launchLink;
    }
    Registration onLink(std::function<void(const QUrl&)> listener) override { return _links.add(std::move(listener)); }
    // The text is turned into a QUrl before the onLink listeners get it.
    void send(const QString& link) { _links.notify(QUrl(link)); }

private:
    Listeners<QUrl> _links;
};

// The application root over the connection fixture's graph, with the first-run platform services faked,
// a backend that takes the codes "a1b2c3" and "123456", and a plain stand-in named "homeScreen" for home.
class FirstRunTest : public ConnectionTest {
protected:
    FirstRunTest();
    ~FirstRunTest() override;

    enum class First { splash, onboarding, login };
    VeltVpnApp& start(First first, const QString& language = QStringLiteral("en"));
    // Runs what the event loop has queued (posted calls, deferred deletes).
    static void settle();
    QString shown() const;
    QWidget* current() const;
    template <class T>
    T* find(const char* name) const {
        // Searches only the current screen's children by object name; null when no screen is shown
        // or no child of type T has that name.
        return current() ? current()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    }
    // Counts requests the backend saw on the sign-in path, accepted or rejected.
    int signIns() const { return backend.count(QStringLiteral("/app/auth")); }

    std::shared_ptr<FakeClipboard> clipboard = std::make_shared<FakeClipboard>();
    std::shared_ptr<FakeLifecycle> lifecycle = std::make_shared<FakeLifecycle>();
    std::shared_ptr<FakeUrlOpener> opener = std::make_shared<FakeUrlOpener>();
    std::shared_ptr<FakeDeepLinks> links = std::make_shared<FakeDeepLinks>();
    std::unique_ptr<VeltVpnApp> root;
    // Every code sent to sign-in, in order, rejected ones included.
    QStringList codesSent;
};

}  // namespace veltvpn::test
