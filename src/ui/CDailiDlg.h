#pragma once

#include "CHtmlDialog.h"

// The terms for agents page.
class CDailiDlg : public CHtmlDialog
{
    Q_OBJECT

public:
    explicit CDailiDlg(QWidget *parent = nullptr);
};
