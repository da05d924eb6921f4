#pragma once

#include "CHtmlDialog.h"

// The usage explanation page.
class CSoftExplainDlg : public CHtmlDialog
{
    Q_OBJECT

public:
    explicit CSoftExplainDlg(QWidget *parent = nullptr);
};
