/*
 * Builds one tab per file name, in the order given, with the picture or a message in a scroll
 * area. All files are loaded in the constructor, so opening takes longer with more pictures.
 */
#include "CPictureViewDlg.h"

#include <QFileInfo>
#include <QLabel>
#include <QPixmap>
#include <QScrollArea>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

QString CPictureViewDlg::stepName(const QString &name)
{
    // The click driver's measures, by the moment it took them.
    static const std::pair<const char *, const char *> steps[] = {
        {"-mainsize.", "申请前"}, {"-shenqsize.", "点击免费申请后"}, {"-sucessSize.", "提交后"}};
    // The mark may stand anywhere but must match in case and with its dot: "a-mainsize.png" gives
    // "申请前", "a-mainsize2.png" keeps its name.
    for (const auto &[mark, step] : steps) {
        if (name.contains(QLatin1String(mark)))
            return QString::fromUtf8(step);
    }
    return name;
}

CPictureViewDlg::CPictureViewDlg(const QString &folder, const QStringList &names, QWidget *parent)
    : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("运行记录的图片"));
    auto *tabs = new QTabWidget(this);
    for (const QString &name : names) {
        auto *label = new QLabel;
        label->setAlignment(Qt::AlignCenter);
        const QString path = folder + QLatin1Char('/') + name;
        // The pixmap is null for a missing file as well as an undecodable one, hence the separate
        // check for existence first.
        const QPixmap picture(path);
        // The size limit of the pictures removes the oldest files; their entries stay.
        if (!QFileInfo::exists(path))
            label->setText(QStringLiteral("图片文件不存在:%1").arg(name));
        else if (picture.isNull())
            label->setText(QStringLiteral("图片无法显示:%1").arg(name));
        else
            label->setPixmap(picture);
        label->setAccessibleName(name);
        auto *area = new QScrollArea;
        area->setWidget(label);
        // The label fills the area, which centres a small picture; a larger one scrolls.
        area->setWidgetResizable(true);
        const int tab = tabs->addTab(area, stepName(name));
        tabs->setTabToolTip(tab, name);
    }
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    resize(900, 640);
}
