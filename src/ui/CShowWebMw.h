#pragma once

#include <QWidget>

// The main window: joins settings, program folder, database and the pages.
class CShowWebMw : public QWidget
{
    Q_OBJECT

public:
    explicit CShowWebMw(QWidget *parent = nullptr);
};
