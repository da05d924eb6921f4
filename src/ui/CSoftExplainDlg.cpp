/*
 * Passes CHtmlDialog its picture, size and page, adding no behaviour itself.
 */
#include "CSoftExplainDlg.h"

#include <QSize>

CSoftExplainDlg::CSoftExplainDlg(QWidget *parent)
    : CHtmlDialog(parent, QStringLiteral(":/image/title/explain.png"), QSize(506, 440),
                  QStringLiteral(":/html/explain.html"))
{
}
