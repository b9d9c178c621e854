#pragma once

namespace vesk {

// What CItem::IsItem is asked.
enum ItemKind : int {
    kImageItemKind = 1,           // A generator's own transfer item.
    kISO9660ItemKind = 5,         // A CISO9660Item.
    kISO9660CompilationKind = 8,  // A CISO9660Compilation.
    kHybridCompilationKind = 13,  // A CUDFCompilation, which is also of kind 8.
    kChainCompilationKind = 30,   // A compilation whose data volume covers all of its tracks.
    kBootImageItemKind = 237,     // The El Torito boot image.
};

// The root of transfer items, file-tree items and compilations: something with a kind and a name.
class CItem {
public:
    // Non-zero if the object is of that kind. A class overrides either form and the other one then
    // answers the same; with neither overridden the answer is 0. One thread at a time may ask.
    virtual int IsItem(int kind) {
        return AskOnce([&] { return static_cast<const CItem*>(this)->IsItem(kind); });
    }
    virtual int IsItem(int kind) const {
        return AskOnce([&] { return const_cast<CItem*>(this)->IsItem(kind); });
    }

    // What messages call the object. The text belongs to the object.
    virtual const char* Name() = 0;

protected:
    CItem() = default;
    CItem(const CItem&) = default;
    CItem& operator=(const CItem&) = default;
    ~CItem() = default;

private:
    template <typename Question>
    int AskOnce(Question question) const {
        if (m_guard) return 0;
        m_guard = 1;
        const int answer = question();
        m_guard = 0;
        return answer;
    }

    mutable int m_guard = 0;
};

// The item as the class that IsItem has just vouched for.
template <typename Derived, typename Base>
Derived& static_item_cast(Base& item) {
    return static_cast<Derived&>(item);
}

}  // namespace vesk
