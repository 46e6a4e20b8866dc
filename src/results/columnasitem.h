// One column definition: what a field of the election tables is and how it is
// shown.
//
// A definition names a table field and says its kind, options, colour, emblem,
// headers, the group totals it adds to and how its share is computed.  Acronym,
// name and field name fill each other when written (one non-empty write makes
// all of them and the header read back non-empty), so a definition made from a
// single name is usable at once.  It owns its lookup list; it only references
// its collection and the member-sum definition it belongs to.
//
// Failure: setters never fail; a share that cannot be computed is +Infinity,
// one without an absolute value NaN (DoGetRelativeValue).
#pragma once

#include "columntypes.h"
#include "core/colour.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

namespace vm {

class TRSLVColumnas;
class TRSLVColumnasItem;
class TRSLVColumnasItemGroup;
class TRSLVFieldValue;
class TRSLVValueSource;

using TRSLVOnFieldGetTextEvent = std::function<void(
    TRSLVColumnasItem& column, const TRSLVFieldValue& field, QString& text, bool displayText)>;
using TRSLVOnFieldSetTextEvent =
    std::function<void(TRSLVColumnasItem& column, TRSLVFieldValue& field, const QString& text)>;
using TRSLVOnGetGraphValue =
    std::function<void(TRSLVValueSource& server, int groupLevel, double& value)>;

using TRSLVColumnList = std::vector<TRSLVColumnasItem*>;

class TRSLVColumnasItem {
public:
    explicit TRSLVColumnasItem(TRSLVColumnas* columnas);
    virtual ~TRSLVColumnasItem();
    TRSLVColumnasItem(const TRSLVColumnasItem&) = delete;
    TRSLVColumnasItem& operator=(const TRSLVColumnasItem&) = delete;

    // Stored properties, with the read-back fallbacks where they have one.
    const QString& Acronimo() const { return acronimo_; }
    void SetAcronimo(const QString& value);
    TColorRef Color() const { return color_; }
    void SetColor(TColorRef value) { color_ = value; }
    QString Encabezado() const; // Nombre when empty
    void SetEncabezado(const QString& value) { encabezado_ = value; }
    QString PctEncabezado() const; // Encabezado when empty
    void SetPctEncabezado(const QString& value) { pctEncabezado_ = value; }
    QString FieldName() const; // Acronimo for a party, Nombre otherwise, when empty
    void SetFieldName(const QString& value);
    const QString& Grouping() const { return grouping_; }
    void SetGrouping(const QString& value) { grouping_ = value; }
    int ImageIndex() const { return imageIndex_; }
    void SetImageIndex(int value) { imageIndex_ = value; }
    const QStringList& LookupList() const { return lookupList_; }
    void SetLookupList(const QStringList& value) { lookupList_ = value; }
    const QString& Miembros() const { return miembros_; }
    virtual void SetMiembros(const QString& value);
    const QString& Nombre() const { return nombre_; }
    void SetNombre(const QString& value);
    TOpciones Opciones() const { return opciones_; }
    void SetOpciones(TOpciones value);
    TTipoCampo Tipo() const { return tipo_; }
    void SetTipo(TTipoCampo value) { tipo_ = value; }
    int Width() const { return width_; }
    void SetWidth(int value) { width_ = value; }
    TColumnOption TreeOpts() const { return treeOpts_; }
    void SetTreeOpts(TColumnOption value) { treeOpts_ = value; }

    TRSLVOnFieldGetTextEvent OnGetText;
    TRSLVOnFieldSetTextEvent OnSetText;
    TRSLVOnGetGraphValue OnGetRelativeValue;

    // Derived properties.
    TRSLVColumnas* Columnas() const { return columnas_; }
    int Index() const;
    QString DisplayName() const;
    TRSLVColumnasItemGroup* ItemGroup() const { return itemGroup_; }
    bool EsLlave() const { return tipo_ == tcLlave; }
    bool EsAgregado() const { return EsLlave() && opciones_.testFlag(opAgrupar); }
    bool EsCasilla() const { return opciones_.testFlag(opCasilla); }
    bool EsPadron() const { return tipo_ == tcPadron; }
    bool EsPartido() const { return tipo_ == tcPartido; }
    bool EsSumatoria() const { return tipo_ == tcSumatoria; }
    bool EsDenomPE() const { return opciones_.testFlag(opDenomParticip) && EsPadron(); }
    bool CanGraph() const;
    QString MainGroup() const;
    virtual bool EsGraficable() const { return EsPartido(); }
    virtual bool EsMapeable() const { return EsPartido(); }
    virtual QString ColumnKey() const { return fieldName_; }
    // The member definitions of a member sum; null for a plain definition.
    virtual const TRSLVColumnList* MemberItems() const { return nullptr; }
    virtual bool EsGrupo() const { return false; }

    // The column's share of its main group total at a grouping level.
    double DoGetRelativeValue(TRSLVValueSource& server, int groupLevel);
    // The text handler installed on the bound field.
    virtual void FieldGetText(const TRSLVFieldValue& field, QString& text, bool displayText);
    virtual void FieldSetText(TRSLVFieldValue& field, const QString& text);
    virtual void LinkMembers() {}
    virtual bool Contains(const TRSLVColumnasItem* col) const;

protected:
    friend class TRSLVColumnasItemGroup;
    void SetItemGroup(TRSLVColumnasItemGroup* group) { itemGroup_ = group; }

private:
    bool IsLoading() const;
    void RemoveDenomParticipFromOthers();
    QString LookupText(const QString& text) const;

    TRSLVColumnas* columnas_;
    TRSLVColumnasItemGroup* itemGroup_ = nullptr;
    QString acronimo_;
    TColorRef color_ = 0;
    QString encabezado_;
    QString pctEncabezado_;
    QString fieldName_;
    QString grouping_;
    int imageIndex_ = -1;
    QStringList lookupList_;
    QString miembros_;
    QString nombre_;
    TOpciones opciones_;
    TTipoCampo tipo_ = tcIndefinido;
    int width_ = 80;
    TColumnOption treeOpts_ = DefaultTreeOpts;
};

} // namespace vm
