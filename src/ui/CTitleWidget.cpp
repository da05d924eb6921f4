#include "CTitleWidget.h"

#include "PushButton.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CTitleWidget::CTitleWidget(QWidget *parent)
    : QWidget(parent), m_minButton(new PushButton(this)), m_closeButton(new PushButton(this)),
      m_titleLabel(new QLabel(this))
{
    m_minButton->setPicName(QStringLiteral(":/image/sysButton/min_button.png"));
    m_closeButton->setPicName(QStringLiteral(":/image/sysButton/close_button.png"));
    connect(m_minButton, &PushButton::clicked, this, &CTitleWidget::sigShowMin);
    connect(m_closeButton, &PushButton::clicked, this, [this] {
        if (!m_quitCheck || m_quitCheck())
            QApplication::quit();
    });

    m_titleLabel->setStyleSheet(QStringLiteral("color:white;"));

    auto *row = new QHBoxLayout;
    row->addWidget(m_titleLabel, 0, Qt::AlignRight);
    row->addStretch();
    row->addWidget(m_minButton, 0, Qt::AlignTop);
    row->addWidget(m_closeButton, 0, Qt::AlignTop);
    row->setSpacing(0);
    row->setContentsMargins(12, 0, 5, 0);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(20);
}

void CTitleWidget::setText(const QString &text)
{
    m_titleLabel->setText(text);
}

QString CTitleWidget::text() const
{
    return m_titleLabel->text();
}
