/*
 * Gives CHtmlDialog its icon, fixed size and page; the base does the rest.
 */
#include "CDailiDlg.h"

#include <QSize>

CDailiDlg::CDailiDlg(QWidget *parent)
    : CHtmlDialog(parent, QStringLiteral(":/image/title/daili.png"), QSize(424, 274),
                  QStringLiteral(":/html/daili.html"))
{
}
