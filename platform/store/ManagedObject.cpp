/*
 * Holds one record's values and relationships and decodes its stored row as late as it can. Typed
 * getters go through loadedValue, which answers from single decoded columns, asks the context's
 * loader for what is missing, or has decodeRawRow turn the kept row into m_values. Changes go to
 * the context's change tracker; without a context only attribute values can be set, directly. The
 * dirty masks tie both sides together: a column marked there keeps its unsaved value when a row is
 * decoded.
 */
#include "platform/store/ManagedObject.h"

#include "platform/store/ContextChangeTracker.h"
#include "platform/store/ContextRowLoader.h"
#include "platform/store/ManagedObjectContext.h"
#include "platform/store/ValueTransformer.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <cstring>

namespace platform {

namespace {

// Both are handed out by reference where there is nothing to return, so they must outlive the
// calls.
const QVariant absent;
const std::vector<ManagedObjectPtr> noMembers;

} // namespace

ManagedObject::ManagedObject() = default;

// Relaxed order is enough to keep the count itself exact, but it orders no other memory between
// threads.
ManagedObject::~ManagedObject() {
    if (m_registry)
        m_registry->fetch_sub(1, std::memory_order_relaxed);
}

// An inserted or deleted record does not count as updated, whatever its masks say. Changes that
// only add or remove links show up in the pending lists, so these are searched last.
bool ManagedObject::isUpdated() const {
    if (m_inserted || m_deleted)
        return false;
    if (m_dirtyAttributes || m_dirtyToOne)
        return true;
    for (const Relation& relation : m_relations)
        if (!relation.pendingAdds.empty() || !relation.pendingRemoves.empty())
            return true;
    return false;
}

// Two steps, because a record may be loaded and still hold its row undecoded in m_rawRow. New
// records and those without a context have nothing to read.
void ManagedObject::ensureLoaded() const {
    if (!m_loaded && !m_inserted && m_context)
        m_context->m_loader->fireFault(const_cast<ManagedObject*>(this));
    if (!m_rawRow.isEmpty())
        decodeRawRow();
}

namespace {

QVariant decodeStored(const AttributeDescription& attribute, quint8 type, const char* data, quint32 length,
                      qint64 integer, double real) {
    // NULL gives an invalid QVariant for every attribute type, which the optional getters turn
    // into nullopt.
    if (type == 0)
        return {};
    switch (attribute.type) {
    case AttributeType::string:
        return length == 0 ? QString(u""_qs) : QString::fromUtf8(data, qsizetype(length));
    case AttributeType::integer64:
        // The cell's own type decides which field is filled, so a real in an integer attribute is
        // converted: 2.9 reads as 2.
        return type == 2 ? qint64(real) : integer;
    case AttributeType::doubleType:
        return type == 1 ? double(integer) : real;
    case AttributeType::boolean:
        return integer != 0;
    case AttributeType::date:
        return QDateTime::fromMSecsSinceEpoch(integer, Qt::UTC);
    case AttributeType::binary:
        return QByteArray(data ? data : "", qsizetype(length));
    case AttributeType::stringList: {
        const QByteArrayView text(data, qsizetype(length));
        // Spares the JSON parser for an empty list.
        if (text == "[]")
            return QStringList();
        const QJsonDocument document = QJsonDocument::fromJson(text.toByteArray());
        if (!document.isArray())
            return {};
        QStringList list;
        for (const QJsonValue& item : document.array()) {
            // One item that is not a text makes the whole value absent rather than shorter:
            // ["a",1] gives no list at all, not one with "a".
            if (!item.isString())
                return {};
            list.append(item.toString());
        }
        return list;
    }
    case AttributeType::transformable: {
        // Without a transformer of that name the bytes cannot be read, and the attribute reads as
        // absent.
        auto transformer = ValueTransformer::valueTransformer(attribute.valueTransformerName);
        if (!transformer)
            return {};
        return transformer->reverseTransformedValue(QByteArray(data ? data : "", qsizetype(length)));
    }
    }
    return {};
}

} // namespace

namespace {

// One column of a row as kept by the context: [type][value] (1 integer, 2 real, 3 text, 4 blob, 0 NULL).
struct RawCell {
    quint8 type = 0;
    qint64 integer = 0;
    double real = 0;
    // Points into the row's bytes for texts and blobs, without a copy, so the cell must not
    // outlive the row.
    const char* data = nullptr;
    quint32 length = 0;
};

// Moves `at` past the cell, whose size depends on its type: NULL takes 1 byte, a number 1 + 8, a
// text of 5 bytes 1 + 4 + 5 = 10. The caller makes sure that the row has a cell left. Values
// follow each other without alignment, hence memcpy.
RawCell readCell(const char*& at) {
    RawCell cell;
    cell.type = quint8(*at++);
    if (cell.type == 1) {
        std::memcpy(&cell.integer, at, sizeof cell.integer);
        at += sizeof cell.integer;
    } else if (cell.type == 2) {
        std::memcpy(&cell.real, at, sizeof cell.real);
        at += sizeof cell.real;
    } else if (cell.type == 3 || cell.type == 4) {
        std::memcpy(&cell.length, at, sizeof cell.length);
        at += sizeof cell.length;
        cell.data = at;
        at += cell.length;
    }
    return cell;
}

} // namespace

void ManagedObject::decodeRawRow() const {
    // Taking the row out marks it as decoded, while the local copy keeps the bytes alive for the
    // cells that point into them.
    const QByteArray raw = std::exchange(m_rawRow, QByteArray());
    // References that loadedValue gave into this list end here.
    m_partialValues.clear();
    const auto& attributes = m_entity->attributes();
    if (m_values.size() < attributes.size())
        m_values.resize(attributes.size());
    const auto& foreignKeys = m_entity->foreignKeys();
    const char* at = raw.constData();
    const char* end = at + raw.size();
    // Attributes come first, then the foreign keys: with 3 attributes, column 4 is foreignKeys[1].
    // Columns past the end of a shorter row stay as they were.
    const size_t columns = attributes.size() + foreignKeys.size();
    for (size_t column = 0; column < columns && at < end; ++column) {
        const RawCell cell = readCell(at);
        if (column < attributes.size()) {
            // The cell of a changed attribute is read all the same, to step over it, but must not
            // replace the unsaved value.
            if (!(m_dirtyAttributes & (quint64(1) << column)))
                m_values[column] = decodeStored(attributes[column], cell.type, cell.data, cell.length,
                                                cell.integer, cell.real);
            continue;
        }
        const int relationship = foreignKeys[column - attributes.size()];
        if (m_dirtyToOne & (1u << relationship))
            continue;
        auto& relation = m_relations[size_t(relationship)];
        // 0 stands for no destination, so NULL ends up the same as an empty relationship.
        const qint64 key = cell.type == 1 ? cell.integer : 0;
        // A relationship already resolved to this key keeps its members; any other is reset, to be
        // resolved again when it is next read.
        if (relation.loaded && relation.foreignKey == key &&
            (key == 0 ? relation.members.empty() : !relation.members.empty()))
            continue;
        relation.foreignKey = key;
        relation.loaded = false;
        relation.members.clear();
    }
}

const QVariant* ManagedObject::partialValue(int attribute) const {
    for (const auto& [index, value] : m_partialValues)
        if (index == attribute)
            return &value;
    return nullptr;
}

QVariant ManagedObject::decodeStoredValue(const AttributeDescription& attribute, quint8 type,
                                          const char* data, quint32 length, qint64 integer, double real) {
    return decodeStored(attribute, type, data, length, integer, real);
}

// The reference may point into m_partialValues or m_values, so it holds only until the record is
// next read, decoded or changed.
const QVariant& ManagedObject::loadedValue(int attribute) const {
    if (attribute < 0 || size_t(attribute) >= m_entity->attributes().size())
        return absent;
    // A sort or a filter over a large fetch reads one or two columns of every record: those columns are
    // read for the whole fetch (or decoded from the kept row), and the rest of the rows is left alone.
    const bool onePerColumn =
        m_partialValues.size() < partialColumnLimit && !(m_dirtyAttributes & (quint64(1) << attribute));
    // A changed attribute skips the single-column way, which would give the stored value, and
    // loads the whole row; decoding that leaves the unsaved value in m_values.
    if (!m_loaded && !m_inserted && m_context) {
        if (onePerColumn) {
            if (const QVariant* found = partialValue(attribute))
                return *found;
            m_context->m_loader->fireColumnFault(const_cast<ManagedObject*>(this), attribute);
            // When the column read left no value here, the whole row is loaded instead.
            if (const QVariant* found = partialValue(attribute))
                return *found;
        }
        m_context->m_loader->fireFault(const_cast<ManagedObject*>(this));
    }
    // The limit is checked again because the loader may have added columns since onePerColumn was
    // worked out.
    if (!m_rawRow.isEmpty() && onePerColumn && m_partialValues.size() < partialColumnLimit) {
        if (const QVariant* found = partialValue(attribute))
            return *found;
        const char* at = m_rawRow.constData();
        const char* end = at + m_rawRow.size();
        RawCell cell;
        int column = 0;
        // Cells vary in size, so those before the wanted one must be stepped through. For
        // attribute 2, three reads leave column at 3; if the row ends after two, column stays at 2
        // and cell still holds the neighbour's value, which is why it is cleared below.
        for (; column <= attribute && at < end; ++column)
            cell = readCell(at);
        if (column <= attribute)
            cell = RawCell(); // a shorter row: the column is NULL
        const auto& description = m_entity->attributes()[size_t(attribute)];
        m_partialValues.emplace_back(
            attribute, decodeStored(description, cell.type, cell.data, cell.length, cell.integer, cell.real));
        return m_partialValues.back().second;
    }
    // Reached for a changed attribute, or once the single columns are used up: from here on the
    // whole row is decoded.
    if (!m_rawRow.isEmpty())
        decodeRawRow();
    if (size_t(attribute) >= m_values.size())
        return absent; // a record that was never read (gone from the store)
    return m_values[size_t(attribute)];
}

QVariant ManagedObject::value(int attribute) const {
    return loadedValue(attribute);
}

QVariant ManagedObject::value(const QString& key) const {
    return loadedValue(m_entity->attributeIndex(key));
}

// An index out of range is ignored, and so is an unknown name, which arrives here as -1.
void ManagedObject::setValue(int attribute, const QVariant& value) {
    if (attribute < 0 || size_t(attribute) >= m_entity->attributes().size())
        return;
    if (m_context) {
        m_context->m_changes->setValue(this, attribute, value);
    } else {
        if (m_values.size() < m_entity->attributes().size())
            m_values.resize(m_entity->attributes().size());
        m_values[size_t(attribute)] = value;
    }
}

void ManagedObject::setValue(const QString& key, const QVariant& value) {
    setValue(m_entity->attributeIndex(key), value);
}

ManagedObjectPtr ManagedObject::toOne(int relationship) const {
    if (relationship < 0 || size_t(relationship) >= m_relations.size())
        return nullptr;
    if (m_context)
        return m_context->m_loader->currentToOne(const_cast<ManagedObject*>(this), relationship);
    const Relation& relation = m_relations[size_t(relationship)];
    return relation.members.empty() ? nullptr : relation.members.front();
}

void ManagedObject::setToOne(int relationship, const ManagedObjectPtr& destination) {
    if (relationship < 0 || size_t(relationship) >= m_relations.size() || !m_context)
        return;
    m_context->m_changes->setToOne(this, relationship, destination, true);
}

const std::vector<ManagedObjectPtr>& ManagedObject::toMany(int relationship) const {
    if (relationship < 0 || size_t(relationship) >= m_relations.size())
        return noMembers;
    // Taken before the loader runs and read after it, so the loader must fill m_relations in
    // place, without moving its entries.
    const Relation& relation = m_relations[size_t(relationship)];
    if (!relation.loaded && m_context)
        m_context->m_loader->fireRelationshipFault(const_cast<ManagedObject*>(this), relationship);
    return relation.members;
}

qsizetype ManagedObject::count(int relationship) const {
    if (relationship < 0 || size_t(relationship) >= m_relations.size())
        return 0;
    if (m_context)
        return m_context->m_loader->relationshipCount(const_cast<ManagedObject*>(this), relationship);
    return qsizetype(m_relations[size_t(relationship)].members.size());
}

void ManagedObject::addToMany(int relationship, const ManagedObjectPtr& destination) {
    if (relationship < 0 || size_t(relationship) >= m_relations.size() || !m_context || !destination)
        return;
    // The fourth argument tells linking (true) from unlinking (false, in removeFromMany).
    m_context->m_changes->link(this, relationship, destination, true, true);
}

void ManagedObject::removeFromMany(int relationship, const ManagedObjectPtr& destination) {
    if (relationship < 0 || size_t(relationship) >= m_relations.size() || !m_context || !destination)
        return;
    m_context->m_changes->link(this, relationship, destination, false, true);
}

void ManagedObject::removeFromMany(int relationship, const std::vector<ManagedObjectPtr>& destinations) {
    for (const auto& destination : destinations)
        removeFromMany(relationship, destination);
}

namespace {

// The text a value holds, without the general conversion machinery for the common case.
QString textOf(const QVariant& stored) {
    if (stored.metaType().id() == QMetaType::QString)
        return *static_cast<const QString*>(stored.constData());
    return stored.toString();
}

} // namespace

QString ManagedObject::string(int attribute) const {
    return textOf(loadedValue(attribute));
}

// The view points into the text the record holds and must be used before that value is changed or
// dropped. A value of another type gives an empty view, as its converted text would have no owner.
QStringView ManagedObject::stringView(int attribute) const {
    const QVariant& stored = loadedValue(attribute);
    if (stored.metaType().id() == QMetaType::QString)
        return *static_cast<const QString*>(stored.constData());
    return {};
}

std::optional<QString> ManagedObject::optionalString(int attribute) const {
    const QVariant& stored = loadedValue(attribute);
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    return textOf(stored);
}

// An absent value reads as 0 here, as 0 in real() and as false in boolean(), so it cannot be told
// from a stored one.
qint64 ManagedObject::integer(int attribute) const {
    return loadedValue(attribute).toLongLong();
}

double ManagedObject::real(int attribute) const {
    return loadedValue(attribute).toDouble();
}

bool ManagedObject::boolean(int attribute) const {
    return loadedValue(attribute).toBool();
}

std::optional<QDateTime> ManagedObject::optionalDate(int attribute) const {
    const QVariant& stored = loadedValue(attribute);
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    // A value that is present but does not convert to a valid date also counts as absent.
    QDateTime date = stored.toDateTime();
    if (!date.isValid())
        return std::nullopt;
    return date;
}

std::optional<QByteArray> ManagedObject::optionalData(int attribute) const {
    const QVariant& stored = loadedValue(attribute);
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    return stored.toByteArray();
}

// A stored list that could not be decoded gives nullopt too, just like NULL.
std::optional<QStringList> ManagedObject::optionalStringList(int attribute) const {
    const QVariant& stored = loadedValue(attribute);
    if (!stored.isValid() || stored.isNull())
        return std::nullopt;
    return stored.toStringList();
}

void ManagedObject::setOptionalString(int attribute, const std::optional<QString>& value) {
    setValue(attribute, value ? QVariant(*value) : QVariant());
}

void ManagedObject::setOptionalDate(int attribute, const std::optional<QDateTime>& value) {
    // An invalid date is stored as absent, so that optionalDate gives nullopt for it either way.
    setValue(attribute, value && value->isValid() ? QVariant(*value) : QVariant());
}

void ManagedObject::setOptionalData(int attribute, const std::optional<QByteArray>& value) {
    setValue(attribute, value ? QVariant(*value) : QVariant());
}

void ManagedObject::setOptionalStringList(int attribute, const std::optional<QStringList>& value) {
    // Only nullopt clears the attribute; an empty list is kept as a value.
    setValue(attribute, value ? QVariant(*value) : QVariant());
}

} // namespace platform
