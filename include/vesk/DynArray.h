#pragma once

#include <vector>

namespace vesk {

// A growable array behind virtual operations, so that it can cross a library boundary.
// It does not own what pointer elements point to.
template <typename T>
class CDynArray {
public:
    CDynArray() = default;
    CDynArray(const CDynArray&) = default;
    CDynArray& operator=(const CDynArray&) = default;
    virtual ~CDynArray() = default;

    virtual void Clear() { m_elements.clear(); }

    // The operations that return int give 1 for success and 0 for an index out of range.
    virtual int AddElement(const T& element) {
        m_elements.push_back(element);
        return 1;
    }
    virtual int DeleteElement(unsigned int index) {
        if (index >= m_elements.size()) return 0;
        m_elements.erase(m_elements.begin() + index);
        return 1;
    }
    virtual int InsertElement(const T& element, unsigned int index) {
        if (index > m_elements.size()) return 0;
        m_elements.insert(m_elements.begin() + index, element);
        return 1;
    }
    virtual int GetSize() const { return static_cast<int>(m_elements.size()); }
    // New elements are zero.
    virtual int SetSize(unsigned int size) {
        m_elements.resize(size);
        return 1;
    }
    // The elements as one block, valid until the size changes.
    virtual T* DirectBufferAccess() const { return const_cast<T*>(m_elements.data()); }

    // Unchecked.
    T& operator[](unsigned int index) { return m_elements[index]; }
    const T& operator[](unsigned int index) const { return m_elements[index]; }

    auto begin() const { return m_elements.begin(); }
    auto end() const { return m_elements.end(); }

private:
    std::vector<T> m_elements;
};

}  // namespace vesk
