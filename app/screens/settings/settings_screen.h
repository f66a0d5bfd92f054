#pragma once

#include "base/registration.h"
#include "base/run_guard.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>

namespace veltvpn {

class AppGraph;
class AppLocalizations;
class ListRow;
class ModalDialog;
class TitleBar;
class ToggleSwitch;
class TransientMessages;

// What the settings screen asks of the outside world; empty members fall back to the toolkit's own.
struct SettingsSeams {
    // Opens a link in the system's default way, without waiting.
    std::function<void(QUrl)> openUrl;
    // Asks the user where to save a file (suggested name given); calls back with the path, never
    // when the user cancels.
    std::function<void(QWidget* over, QString suggestedName, std::function<void(QString)> chosen)> pickSavePath;
};

// Language, the two stored switches, profile refresh, version and update check, support, diagnostics
// and log-out. Opened on top of the home screen; owns no state beyond what it shows.
class SettingsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit SettingsScreen(AppGraph& graph, SettingsSeams seams = {}, QWidget* parent = nullptr);
    ~SettingsScreen() override;

    // The link of the support bot.
    static QUrl supportUrl();

protected:
    void changeEvent(QEvent* event) override;

private:
    void _buildRows();
    void _retranslate();
    void _showSettings();
    void _showVersion();

    static QString _localeLabel(const AppLocalizations& texts, const std::optional<QString>& choice);
    void _pickLanguage();
    void _langOption(ModalDialog* dialog, const QString& label, std::optional<QString> locale,
                     const std::optional<QString>& current);
    QCoro::Task<> _setAutoConnect(bool value);
    QCoro::Task<> _setLockServer(bool value);
    QCoro::Task<> _setNotifications(bool value);
    QCoro::Task<> _refresh();
    QCoro::Task<> _checkUpdate();
    void _openUpdateDialog(const QString& latest, const QString& installed, const QString& url);
    QCoro::Task<> _logOut();
    void _exportDiagnostics();
    QCoro::Task<> _writeDiagnostics(QString path);

    bool _isShown() const;
    TransientMessages* _messages() const;
    QWidget* _dialogHost();
    void _openUrl(const QUrl& url) const;

    AppGraph& _graph;
    SettingsSeams _seams;
    TitleBar* _titleBar = nullptr;
    ListRow* _languageRow = nullptr;
    ListRow* _autoConnectRow = nullptr;
    ListRow* _lockServerRow = nullptr;
    ToggleSwitch* _autoConnectSwitch = nullptr;
    ToggleSwitch* _lockServerSwitch = nullptr;
    ListRow* _notificationsRow = nullptr;
    ToggleSwitch* _notificationsSwitch = nullptr;
    ListRow* _refreshRow = nullptr;
    ListRow* _versionRow = nullptr;
    ListRow* _updateRow = nullptr;
    ListRow* _supportRow = nullptr;
    ListRow* _diagnosticsRow = nullptr;
    ListRow* _logOutRow = nullptr;
    Registration _settingsSub;
    Registration _localeSub;
    Registration _versionSub;
    Lifetime _lifetime;
};

}  // namespace veltvpn
