#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRandomGenerator>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

class QHttpServerRequest;
class QHttpServerResponder;

// A local trial centre: the login and member pages, the trial list, trial item pages in every
// state the program tells apart, the shop item pages that hold the answers (some in GBK) and
// the search. It records every application it receives with the answer that was in the
// answer field. Pages are plain handlers by path, so more kinds of page can be added.
//
// Any page answers late when its address has "delay=<ms>", for tests of what happens while
// the program waits.
//
// A shop that misbehaves: with faults on, a share of the list, item, answer-page and apply
// requests gets one of the faults a real shop shows (see Fault), drawn from a generator of
// its own, so the same seed gives the same sequence of draws.
//
// The buttons of an item page sit at fixed page positions (below, in CSS pixels from the top
// left of the document), so tests can work out where they are on screen.
//
// The list page carries the trial centre's category navigation and, for a category and page
// given as "o_cat_id" and "page" in its query, that page's items: six at most, two columns
// of cells at fixed document positions. Without "o_cat_id" it lists the items of no category.
class CShopSim : public QAbstractHttpServer
{
    Q_OBJECT

public:
    // Item page controls, in document coordinates.
    static constexpr QRect kAnswerField{380, 270, 320, 32};
    static constexpr QRect kApplyButton{600, 330, 160, 44};
    static constexpr QRect kSubmitButton{480, 430, 140, 40};
    static constexpr QRect kResultCloseButton{700, 250, 80, 32};
    // List page grid: the first cell, the steps to the second column and to the next row.
    static constexpr QRect kListFirstCell{240, 466, 360, 140};
    static constexpr int kListColumnStep = 380;
    static constexpr int kListRowStep = 157;
    static constexpr int kListPageSize = 6;
    // The cells' background, so a test can find them on screen.
    static constexpr quint32 kListCellColor = 0xfff3e0;
    // The result box's background, so a test can tell whether it is still open.
    static constexpr quint32 kResultBoxColor = 0xe0f0ff;

    enum class ItemState
    {
        Open,
        Applied,
        Given,
        Closed,
        Report
    };
    enum class QuestionForm
    {
        Attribute,
        General
    };
    enum class Charset
    {
        Utf8,
        GbkHeader,
        GbkMeta
    };

    // What a misbehaving shop does to one request instead of answering it well.
    enum class Fault
    {
        None,
        ServerError,  // HTTP 500 with an error page
        Truncated,    // the page cut off in the middle of its HTML (a complete HTTP reply)
        Reset,        // the connection reset, no reply at all
        HeldOpen,     // headers and half the page sent, the rest never
        Slow,         // the whole reply, several seconds late
        PopUp,        // an item page whose script opens a pop-up window on load
        SessionLost,  // the session forgotten: a redirect to the login page with extra parts
        NeitherPage,  // a page that is neither a list nor an item ("system busy")
        NeverAnswers, // an answer page that accepts the connection and never replies
        NoResult,     // the application is taken, but its reply (the result box) never comes
        Dropped       // the application is lost on the way: not taken, and no reply comes
    };
    Q_ENUM(Fault)

    struct Item
    {
        QString id;
        QString title;
        ItemState state = ItemState::Open;
        QuestionForm form = QuestionForm::Attribute;
        QString question;
        // The answer link's address; "{tmall}" and "{taobao}" stand for the two shops' hosts,
        // which are known once the server listens. Empty: no question link at all.
        QString answerLink;
        // The (sub-)category whose list pages show the item; empty: the list of no category.
        QString catId;
    };

    // A top-level category of the navigation and its sub-categories (name, id), in page order.
    struct Category
    {
        QString id;
        QString name;
        QList<QPair<QString, QString>> subs;
    };

    // A shop item page: its attribute list items (raw HTML between ">" and "</li>").
    struct AnswerPage
    {
        QString id;
        QList<QPair<QString, QString>> attributes; // name, text after the name (":" included)
        Charset charset = Charset::Utf8;
        // The list is built by the page's script, so the plain source lacks the values.
        bool scripted = false;
    };

    struct Application
    {
        QString itemId;
        QString answer;
        QString account;
        // When the shop took it: set against the program's log when the record disagrees.
        QDateTime receivedAt;
    };

    struct Reply
    {
        int status = 200;
        QByteArray contentType = "text/html; charset=utf-8";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
    };
    using Handler = std::function<Reply(const QHttpServerRequest &)>;

    // With the default catalogue, accounts and pages.
    explicit CShopSim(QObject *parent = nullptr);

    // Listens on the loopback interface; 0 picks a free port. Returns the port, 0 on failure.
    quint16 start(quint16 port = 0);
    quint16 port() const { return m_port; }
    // An address on this server; host "127.0.0.1" (the trial centre) or "localhost".
    QUrl url(const QString &pathAndQuery, const QString &host = QStringLiteral("127.0.0.1")) const;

    // The two shops' item-page hosts as the settings name them.
    QString tmallHost() const;
    QString taobaoHost() const;
    QUrl loginUrl() const { return url(QStringLiteral("/member/login.jhtml")); }
    QUrl homeUrl() const { return url(QStringLiteral("/list.htm")); }
    QUrl memberTaskUrl() const { return url(QStringLiteral("/member/task.htm")); }
    // The list address form with "%speid%" and "%pageid%" for the category and the page.
    QString listUrlTemplate() const;
    // The document rectangle of a list page's cell (0 to 5, row by row).
    static QRect listCell(int index);
    QUrl itemUrl(const QString &id) const;
    // The answer page in the Tmall ("localhost") or Taobao ("127.0.0.1") form.
    QUrl answerUrl(const QString &id, bool tmall = false) const;
    // The same as an item's answer link, before the port is known.
    static QString answerLink(const QString &id, bool tmall = false);

    void addPage(const QString &path, Handler handler);
    void addItem(const Item &item);
    void addAnswerPage(const AnswerPage &page);
    void addAccount(const QString &name, const QString &password);
    // Categories appear in the navigation in the order added; "其他试用" closes it.
    void addCategory(const Category &category);
    // A large catalogue: at least `count` more items spread over the sub-categories that have
    // none yet, a whole number of list pages each, in every answer form and item state the
    // pages know; the last item of each category is one whose trial has closed.
    void addLargeCatalogue(int count);
    // The sub-categories addLargeCatalogue fills, as the category picker names them.
    static QStringList largeCatalogueCategories();

    // Faults on `percent` % of the requests that can have one, each drawn with the generator
    // seeded with `seed`; `kinds` limits the faults drawn (empty: all of them).
    void setFaults(int percent, quint32 seed, const QList<Fault> &kinds = {});
    // While faults are on, the next `count` applications are dropped (Fault::Dropped) whatever
    // the draws say; the draws go on as they would, so the faults after them stay the seed's.
    void dropNextApplications(int count) { m_dropsDue = count; }
    // The faults a request for this path can get.
    static QList<Fault> faultsFor(const QString &path);
    // How often each fault was dealt so far.
    const QMap<Fault, int> &faultCounts() const { return m_faultCounts; }

    const QList<Application> &applications() const { return m_applications; }
    // Path and query of every request received, in order.
    const QStringList &requests() const { return m_requests; }
    QList<Item> items() const { return m_items; }

    // The account a request's session cookie names; empty when not logged in.
    static QString accountOf(const QHttpServerRequest &request);

signals:
    void applicationReceived(const CShopSim::Application &application);

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;
    void missingHandler(const QHttpServerRequest &request, QTcpSocket *socket) override;
    static void writeReply(QHttpServerResponder &responder, const Reply &reply);
    // The session forgotten: its cookies go, and the browser is sent to the login page.
    Reply sessionLostReply(const QHttpServerRequest &request) const;

private:
    void addDefaultCatalogue();
    void addDefaultPages();
    Reply itemPage(const QHttpServerRequest &request) const;
    Reply answerPage(const QHttpServerRequest &request) const;
    Reply applyRequest(const QHttpServerRequest &request);
    Reply loginRequest(const QHttpServerRequest &request) const;
    Reply listPage(const QHttpServerRequest &request) const;
    QString categoryNavigation() const;
    Reply searchPage(const QHttpServerRequest &request) const;
    Reply applicationsReport() const;
    Fault drawFault(const QString &path);
    bool hasApplied(const QString &itemId, const QString &account) const;

    quint16 m_port = 0;
    QHash<QString, Handler> m_pages;
    QList<Item> m_items;
    QList<Category> m_categories;
    QHash<QString, AnswerPage> m_answerPages;
    QMap<QString, QString> m_accounts;
    QList<Application> m_applications;
    QStringList m_requests;
    int m_faultPercent = 0;
    QList<Fault> m_faultKinds;
    QRandomGenerator m_faultRandom;
    QMap<Fault, int> m_faultCounts;
    int m_dropsDue = 0;
};
