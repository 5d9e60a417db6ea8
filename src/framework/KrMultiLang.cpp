/*
 * Loads the program's language tables and writes their texts into the properties of windows and
 * their children. TKrMultiLangLan holds one table's text and parses it into an INI document
 * lazily, on the first lookup after a load. TKrMultiLangData pairs a current and a default table,
 * looks a text up in the current one first, substitutes the application name, and keeps the
 * TKrMultiLang clients and collection adapters. Each TKrMultiLang belongs to a window; ApplyData
 * walks the window and its named children and writes every text found under the window's class
 * name into writable string, string-list and adapter item properties. Loading a current table
 * reapplies it to every client.
 */
#include "framework/KrMultiLang.h"

#include <QFile>
#include <QMetaProperty>
#include <QRegularExpression>

#include <utility>

#include "framework/KrTextFile.h"
#include "framework/LangKeys.h"

// ---- TKrMultiLangLan -----------------------------------------------------------------------

bool TKrMultiLangLan::LoadFromFile(const QString& strFileName) {
    // The table is replaced by whatever text Read produced, even when the read failed.
    TKrText text;
    const bool bRead = KrTextFile::Read(strFileName, text);
    LoadFromString(text.Text);
    return bRead;
}

void TKrMultiLangLan::LoadFromString(const QString& strText) {
    // Only stores the text and marks it for parsing; Parsed parses it on the next lookup, so
    // loading stays cheap.
    FData = strText;
    FbToApply = true;
}

void TKrMultiLangLan::ClearAll() {
    FData.clear();
    FIniData.Clear();
    FbToApply = false;
}

// Parses at most once per load: the first lookup after LoadFromString re-reads FData, later
// lookups reuse the parsed document.
const TKrIniFile& TKrMultiLangLan::Parsed() const {
    if (FbToApply) {
        FIniData.LoadFromString(FData);
        FbToApply = false;
    }
    return FIniData;
}

// Example: "One<br>Two<SP>" becomes "One", CR LF, "Two " followed by a space; the tags match
// without regard to case.
QString TKrMultiLangLan::DecodeValue(const QString& strValue) {
    QString result = strValue;
    result.replace(QStringLiteral("<BR>"), QStringLiteral("\r\n"), Qt::CaseInsensitive);
    result.replace(QStringLiteral("<SP>"), QStringLiteral(" "), Qt::CaseInsensitive);
    return result;
}

bool TKrMultiLangLan::GetProp(const QString& strForm, const QString& strComp,
                              const QString& strProp, QString& strValue) const {
    // Example: form "TMainForm", component "btnOk", property "text" looks up entry "btnOk.text" in
    // section "TMainForm"; an empty component looks up "text" alone.
    const QString strName = strComp.isEmpty() ? strProp : strComp + u'.' + strProp;
    const TKrIniFile& ini = Parsed();
    // ValueExists tells an absent entry from an empty one, so an empty text in the current table
    // still hides the default's.
    if (!ini.ValueExists(strForm, strName)) {
        return false;
    }
    strValue = DecodeValue(ini.ReadString(strForm, strName));
    return true;
}

void TKrMultiLangLan::GetSectionStrings(const QString& strSection, TNameValueList& sl) const {
    const TKrIniFile& ini = Parsed();
    // SectionNames gives each distinct name once and ReadString the value of its first entry, so
    // duplicate names in a table collapse to the first.
    for (const QString& strName : ini.SectionNames(strSection)) {
        sl.SetValue(strName, DecodeValue(ini.ReadString(strSection, strName)));
    }
}

// ---- TKrMultiLangData ----------------------------------------------------------------------

TKrMultiLangData::TKrMultiLangData(QObject* parent) : QObject(parent) {}

TKrMultiLangData::~TKrMultiLangData() {
    // Each client unregisters itself on the way; the list is emptied first so that the loop
    // walks a list nobody changes.
    const QList<TKrMultiLang*> clients = std::exchange(FClients, {});
    for (TKrMultiLang* client : clients) {
        // SetLanguageData(nullptr) makes the client call RemoveClient on this object, which then
        // finds FClients already empty.
        client->SetLanguageData(nullptr);
    }
}

void TKrMultiLangData::SetCurrentData(const QString& strText) {
    // FAppName is cleared so the next AppName call reads the name from the new tables.
    FLangCurrentData.LoadFromString(strText);
    FAppName.clear();
}

void TKrMultiLangData::SetDefaultData(const QString& strText) {
    FLangDefaultData.LoadFromString(strText);
    FAppName.clear();
}

bool TKrMultiLangData::GetProp(const QString& strForm, const QString& strComp,
                               const QString& strProp, QString& strValue) const {
    // The default table answers only when the current one lacks that entry.
    if (!FLangCurrentData.GetProp(strForm, strComp, strProp, strValue) &&
        !FLangDefaultData.GetProp(strForm, strComp, strProp, strValue)) {
        return false;
    }
    // The application's own name is left as it stands, so {AppName} inside it is not replaced with
    // itself.
    const bool bIsAppName = strComp.isEmpty() &&
                            strForm.compare(LangKeys::AppResSection, Qt::CaseInsensitive) == 0 &&
                            strProp.compare(LangKeys::AppName, Qt::CaseInsensitive) == 0;
    if (!bIsAppName && strValue.contains(QStringLiteral("{AppName}"), Qt::CaseInsensitive)) {
        // AppName fills a cache and so is not const; the cast lets a const lookup fill it.
        strValue.replace(QStringLiteral("{AppName}"),
                         const_cast<TKrMultiLangData*>(this)->AppName(), Qt::CaseInsensitive);
    }
    return true;
}

void TKrMultiLangData::GetSectionStrings(const QString& strSection, TNameValueList& sl) const {
    // Current table first: a name sl already contains, from an earlier table or from the caller,
    // is not added again, so current texts win over defaults.
    for (const TKrMultiLangLan* table : {&FLangCurrentData, &FLangDefaultData}) {
        TNameValueList texts;
        table->GetSectionStrings(strSection, texts);
        for (qsizetype i = 0; i < texts.Count(); ++i) {
            if (!sl.Contains(texts.Name(i))) {
                sl.Append(texts.Line(i));
            }
        }
    }
}

bool TKrMultiLangData::LoadCurrentFromFile(const QString& strFileName) {
    // Clearing before the load keeps the previous table's name from surviving; AppName then
    // refills the cache before the clients apply their texts.
    FAppName.clear();
    const bool bLoaded = FLangCurrentData.LoadFromFile(strFileName);
    AppName();
    // as_const keeps the shared list from detaching while it is walked; each client rewrites its
    // window's texts from the new table.
    for (TKrMultiLang* client : std::as_const(FClients)) {
        client->ApplyData();
    }
    return bLoaded;
}

void TKrMultiLangData::ClearCurrentAll() {
    FLangCurrentData.ClearAll();
    FAppName.clear();  // the name came from the dropped table
}

QString TKrMultiLangData::AppName() {
    // An empty cache is refilled on each call; when neither table names the application it stays
    // empty and {AppName} is replaced by an empty text.
    if (FAppName.isEmpty()) {
        QString strName;
        if (FLangCurrentData.GetProp(LangKeys::AppResSection, QString(), LangKeys::AppName,
                                     strName) ||
            FLangDefaultData.GetProp(LangKeys::AppResSection, QString(), LangKeys::AppName,
                                     strName)) {
            FAppName = strName;
        }
    }
    return FAppName;
}

void TKrMultiLangData::AddClient(TKrMultiLang* client) {
    // A client is listed once, so its texts are applied once per load.
    if (!FClients.contains(client)) {
        FClients.append(client);
    }
}

void TKrMultiLangData::RemoveClient(TKrMultiLang* client) {
    // Drops every occurrence; does nothing for a client that is not listed.
    FClients.removeAll(client);
}

void TKrMultiLangData::AddCollectionAdapter(IKrLangCollectionAdapter* adapter) {
    // Each adapter is kept once, whatever the number of calls.
    if (!FAdapters.contains(adapter)) {
        FAdapters.append(adapter);
    }
}

// ---- TKrMultiLang --------------------------------------------------------------------------

TKrMultiLang::TKrMultiLang(QObject* window, TKrMultiLangData* data)
    : QObject(window), FWindow(window) {
    // When the data applies automatically the texts are written at once, so only children that
    // exist by then are translated.
    SetLanguageData(data);
}

TKrMultiLang::~TKrMultiLang() {
    if (FLanguageData) {
        FLanguageData->RemoveClient(this);
    }
}

void TKrMultiLang::SetLanguageData(TKrMultiLangData* data) {
    if (FLanguageData == data) {
        return;
    }
    if (FLanguageData) {
        FLanguageData->RemoveClient(this);
    }
    FLanguageData = data;
    if (FLanguageData) {
        FLanguageData->AddClient(this);
        if (FLanguageData->AutoApply()) {
            ApplyData();
        }
    }
}

void TKrMultiLang::ApplyData() {
    // Without data or window nothing is applied and OnChangeLanguage is not emitted.
    if (!FLanguageData || FWindow == nullptr) {
        return;
    }
    // The section is the window's C++ class name, so every window of one class shares its texts.
    const QString strSection = QString::fromLatin1(FWindow->metaObject()->className());
    // A window's own texts stand under no name in most tables, under its name in some; a name
    // given after the window was made must not cut it off from the former.
    ApplyProp(FWindow, strSection, QString());
    if (!FWindow->objectName().isEmpty()) {
        ApplyProp(FWindow, strSection, FWindow->objectName());
    }
    // findChildren searches at every depth, so nested controls are found; unnamed objects and the
    // translation objects themselves are skipped.
    const QList<QObject*> components = FWindow->findChildren<QObject*>();
    for (QObject* component : components) {
        if (component->objectName().isEmpty() || qobject_cast<TKrMultiLang*>(component) ||
            qobject_cast<TKrMultiLangData*>(component)) {
            continue;
        }
        ApplyProp(component, strSection, component->objectName());
    }
    emit OnChangeLanguage();
}

void TKrMultiLang::ApplyProp(QObject* component, const QString& strSection,
                             const QString& strControl) {
    const QMetaObject* meta = component->metaObject();
    QString strValue;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        const int type = property.metaType().id();
        // objectName is excluded: renaming an object from a table would cut it off from its own
        // entries.
        if (!property.isWritable() || qstrcmp(property.name(), "objectName") == 0 ||
            (type != QMetaType::QString && type != QMetaType::QStringList)) {
            continue;
        }
        const QString strProp = QString::fromLatin1(property.name());
        // One lookup per candidate property, whether a text exists or not.
        if (!FLanguageData->GetProp(strSection, strControl, strProp, strValue)) {
            continue;
        }
        if (type == QMetaType::QString) {
            property.write(component, strValue);
        } else {
            // As a text list's whole text: one item per line, no item after a final line break.
            static const QRegularExpression kLineBreak(QStringLiteral("\r\n|\r|\n"));
            QStringList items = strValue.split(kLineBreak);
            // Example: "a\r\nb\r\n" splits into a, b and an empty item, which is dropped, giving
            // two items; an empty text gives one empty item, dropped too, so the list is cleared.
            if (!items.isEmpty() && items.last().isEmpty()) {
                items.removeLast();
            }
            property.write(component, items);
        }
    }
    for (IKrLangCollectionAdapter* adapter : FLanguageData->CollectionAdapters()) {
        for (const QString& strCollection : adapter->Collections(component)) {
            const int count = adapter->ItemCount(component, strCollection);
            const QStringList itemProperties = adapter->ItemProperties(component, strCollection);
            for (int index = 0; index < count; ++index) {
                for (const QString& strItemProp : itemProperties) {
                    // Example: collection "items", index 2, property "text" give the entry name
                    // "items[2].text", looked up under the same section and component prefix as
                    // plain properties.
                    const QString strName = strCollection + u'[' + QString::number(index) +
                                            QStringLiteral("].") + strItemProp;
                    if (FLanguageData->GetProp(strSection, strControl, strName, strValue)) {
                        adapter->SetItemProperty(component, strCollection, index, strItemProp,
                                                 strValue);
                    }
                }
            }
        }
    }
}

QString BuiltinLanguageText() {
    // Registers the builtin resource file, which resources compiled into a static library need
    // before their first use.
    Q_INIT_RESOURCE(builtin);
    QFile file(QStringLiteral(":/halvex/lang/English.lan"));
    // When the resource cannot be opened, readAll returns nothing and the text is empty.
    file.open(QIODevice::ReadOnly);
    return KrTextFile::Decode(file.readAll()).Text;
}
