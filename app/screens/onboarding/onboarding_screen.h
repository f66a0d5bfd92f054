#pragma once

#include "base/run_guard.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

namespace veltvpn {

class ActionButton;
class AppGraph;
class OnboardingPage;
class PageDots;
class Pager;

// The three introduction pages of the very first start. Finishing them (the last page's button, or
// skipping) stores the introduction flag and replaces them with the sign-in screen.
class OnboardingScreen final : public QWidget {
    Q_OBJECT
public:
    static constexpr int pageCount = 3;

    explicit OnboardingScreen(AppGraph& graph, QWidget* parent = nullptr);

    int page() const { return _page; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void _retranslate();
    void _onPage(int index);
    void _next();
    QCoro::Task<> _finish();

    AppGraph& _graph;
    int _page = 0;
    ActionButton* _skip;
    Pager* _pager;
    QList<OnboardingPage*> _pages;
    PageDots* _dots;
    ActionButton* _bottom;
    bool _finishing = false;
    Lifetime _lifetime;
};

}  // namespace veltvpn
