#include "CShowWebMw.h"

#include "CAppState.h"
#include "CCommonFun.h"
#include "CDataBase.h"

#include <QDebug>

#include <cstdlib>

CShowWebMw::CShowWebMw(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::FramelessWindowHint);
    CCommonFun::setMainBackground(this);
    setAutoFillBackground(true);

    CCommonFun::createConfig();
    CCommonFun::prepareProgramFolder();
    if (!CDataBase::initDataBase()) {
        qDebug().noquote() << QStringLiteral("数据文件缺少");
        CCommonFun::showMessage(
            QStringLiteral("提示"),
            QStringLiteral(
                "<font color=red size=4><B>程序因计算机权限无法安装，请联系</BR>客服QQ:") +
                CAppState::ms_supportContact + QStringLiteral("解决</B></font>"),
            this);
        std::exit(-1);
    }
    CDataBase::clearOldRecords();
    setWindowTitle(CAppState::ms_title);
}
