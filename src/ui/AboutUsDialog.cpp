/*
 * Fills the dialog once in its constructor from the program's shared title, site address and data
 * folder, then lets a left press anywhere drag it. Two static helpers turn the title and the
 * address into label text without needing a dialog. The mouse handlers share a flag and an offset:
 * a press records where the window was gripped, each move places the window from that grip, and a
 * release ends the drag.
 */
#include "AboutUsDialog.h"

#include "CAppState.h"
#include "CCommonFun.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kDeveloper = QStringLiteral("Kelmora软件工作室");
} // namespace

AboutUsDialog::AboutUsDialog(QWidget *parent)
    : QDialog(parent), m_titleLabel(new QLabel(this)), m_sloganLabel(new QLabel(this)),
      m_versionLabel(new QLabel(this)), m_developerLabel(new QLabel(this)),
      m_siteLabel(new QLabel(this)), m_folderLabel(new QLabel(this)), m_picLabel(new QLabel(this)),
      m_okButton(new QPushButton(this))
{
    // Clears only the help button's bit, so the other window flags stay as QDialog set them.
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CCommonFun::setBackground(this, 254, 254, 254);
    setWindowIcon(QIcon(QStringLiteral(":/image/title/about.png")));
    setWindowTitle(CAppState::ms_title);
    resize(380, 200);

    m_titleLabel->setText(CAppState::ms_title);
    m_titleLabel->setFont(QFont(QStringLiteral("微软雅黑"), 14, QFont::Bold));

    m_sloganLabel->setText(QStringLiteral("方便 快捷 人性化"));
    QFont sloganFont = m_sloganLabel->font();
    sloganFont.setBold(true);
    m_sloganLabel->setFont(sloganFont);

    m_versionLabel->setText(QStringLiteral("程序版本:%1").arg(versionOf(CAppState::ms_title)));
    m_developerLabel->setText(QStringLiteral("开发商:") + kDeveloper);
    m_siteLabel->setText(siteLine());
    // Without this a click on the link would only emit a signal and open nothing.
    m_siteLabel->setOpenExternalLinks(true);
    // Where this user's settings, screenshots and logs are.
    m_folderLabel->setText(QStringLiteral("数据文件夹:") + CCommonFun::programDataFolder());
    // A label guesses its format by default; plain text shows a folder name with markup characters
    // exactly as it is.
    m_folderLabel->setTextFormat(Qt::PlainText);

    const QPixmap picture(QStringLiteral(":/image/soft.png"));
    m_picLabel->setPixmap(picture);
    // Fixed to the picture's own size, so the layout neither stretches nor squeezes it.
    m_picLabel->setFixedSize(picture.size());

    m_okButton->setText(QStringLiteral("确定"));
    m_okButton->setFixedSize(75, 25);
    // Hiding does not destroy the dialog; its lifetime stays with its parent or owner.
    connect(m_okButton, &QPushButton::clicked, this, &AboutUsDialog::hide);

    for (QLabel *label : {m_titleLabel, m_sloganLabel, m_versionLabel, m_developerLabel,
                          m_siteLabel, m_folderLabel})
        label->setStyleSheet(QStringLiteral("color:rgb(30,170,60);"));
    m_okButton->setStyleSheet(
        QStringLiteral("QPushButton{border-radius:5px; background:rgb(123, 178, 57); "
                       "color:white;}QPushButton:hover{background:rgb(140, 220, 35);}"));
    // Polishing with the style sheet resets a label's margins, so they come after it: 40
    // pixels follow the slogan.
    m_sloganLabel->ensurePolished();
    m_sloganLabel->setContentsMargins(0, 0, 0, 40);

    auto *texts = new QVBoxLayout;
    // The order of this list is the order on screen, from top to bottom.
    for (QLabel *label : {m_titleLabel, m_sloganLabel, m_versionLabel, m_developerLabel,
                          m_siteLabel, m_folderLabel})
        texts->addWidget(label);
    texts->addStretch();
    texts->setContentsMargins(0, 15, 0, 0);

    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_okButton);
    buttonRow->setSpacing(0);
    buttonRow->setContentsMargins(0, 0, 30, 20);

    auto *content = new QHBoxLayout;
    content->addLayout(texts);
    content->addWidget(m_picLabel);
    content->setSpacing(0);
    content->setContentsMargins(40, 0, 20, 10);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(content);
    layout->addLayout(buttonRow);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
}

QString AboutUsDialog::versionOf(const QString &title)
{
    // The search is case sensitive: in "Tool V2.1" the V is at 5, which gives "V2.1", while
    // "Viewer V3" comes back whole because its first V is at 0.
    const int v = title.indexOf(QLatin1Char('V'));
    return v < 0 ? title : title.mid(v);
}

QString AboutUsDialog::siteLine()
{
    // Escaping covers quotes too, so the address can neither end the href attribute nor add
    // markup; both %1 take the same text.
    const QString site = CAppState::ms_siteUrl.toHtmlEscaped();
    return QStringLiteral("软件官网:<a href = \"%1\">%1</a>").arg(site);
}

void AboutUsDialog::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        m_dragging = true;
    // Both points are in global coordinates. A press at (500, 300) on a window at (400, 250)
    // stores (100, 50); moving the pointer to (520, 310) then puts the window at (420, 260).
    const QPoint offset = event->globalPosition().toPoint() - pos();
    m_dragOffsetX = offset.x();
    m_dragOffsetY = offset.y();
}

void AboutUsDialog::mouseMoveEvent(QMouseEvent *event)
{
    if (m_dragging)
        move(event->globalPosition().toPoint() - QPoint(m_dragOffsetX, m_dragOffsetY));
}

void AboutUsDialog::mouseReleaseEvent(QMouseEvent *)
{
    // The button is not looked at: releasing any of them ends the drag.
    m_dragging = false;
}
