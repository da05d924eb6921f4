#include "CTeachPreviewDlg.h"

#include "CCommonFun.h"

#include <QDir>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

CTeachPreviewDlg::CTeachPreviewDlg(const QString &title, const QString &text, const QImage &picture,
                                   const QString &fileName, QWidget *parent)
    : QDialog(parent), m_picture(picture), m_textLabel(new QLabel(text, this))
{
    setWindowTitle(title);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CCommonFun::setBackground(this, 255, 255, 255);

    const QString folder = CCommonFun::programDataFolder() + QStringLiteral("/image");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + fileName;
    if (picture.save(path, "PNG"))
        m_savedPath = path;

    // The whole picture in view: shrunk to most of the screen where it is larger.
    QPixmap shown = QPixmap::fromImage(picture);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QSize room = screen->availableGeometry().size() * 0.8;
        shown.setDevicePixelRatio(1);
        if (shown.width() > room.width() || shown.height() > room.height())
            shown = shown.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    auto *pictureLabel = new QLabel(this);
    pictureLabel->setPixmap(shown);

    m_textLabel->setWordWrap(true);
    auto *closeButton = new QPushButton(QStringLiteral("关闭"), this);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_textLabel);
    layout->addWidget(pictureLabel, 0, Qt::AlignCenter);
    layout->addWidget(closeButton, 0, Qt::AlignHCenter);
}

QString CTeachPreviewDlg::text() const
{
    return m_textLabel->text();
}
