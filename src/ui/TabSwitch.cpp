#include "TabSwitch.h"

#include "CShouSWdg.h"
#include "CZhiSWdg.h"

QString TabSwitch::refusal(const CShouSWdg *shouPage, const CZhiSWdg *zhiPage)
{
    if (zhiPage && zhiPage->walkRunning())
        return QStringLiteral("随机试用进行中,不能切换页面,请先暂停或停止随机试用");
    if (shouPage->replayRunning())
        return QStringLiteral("多账户同步进行中,不能切换页面,请先暂停或停止多账户同步");
    if (shouPage->clickPending() || (zhiPage && zhiPage->clickPending()))
        return QStringLiteral("申请正在进行,请等它结束后再切换页面");
    return {};
}
