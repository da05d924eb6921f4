#pragma once

#include <QDialog>
#include <QImage>

class QLabel;

// Shows a user where the program will click: a screenshot with the positions marked, a line
// of text about it, and a close button. The picture is also kept in the program's image
// folder, beside the click driver's screenshots.
class CTeachPreviewDlg : public QDialog
{
    Q_OBJECT

public:
    // fileName: the name the picture is kept under in the image folder.
    CTeachPreviewDlg(const QString &title, const QString &text, const QImage &picture,
                     const QString &fileName, QWidget *parent = nullptr);

    const QImage &picture() const { return m_picture; }
    QString text() const;
    // Where the picture was kept; empty when it could not be written.
    const QString &savedPath() const { return m_savedPath; }

private:
    QImage m_picture;
    QLabel *m_textLabel;
    QString m_savedPath;
};
