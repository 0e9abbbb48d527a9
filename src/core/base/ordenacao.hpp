#pragma once
// Stable sorting by a key computed once per element, for keys that cost something to build
// (an address parsed into its four numbers, for one).
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

namespace oskel {

template <typename T, typename Chave>
void ordenar_por(std::vector<T>& itens, Chave chave) {
  using K = decltype(chave(itens.front()));
  std::vector<std::pair<K, std::size_t>> chaves;
  chaves.reserve(itens.size());
  for (std::size_t i = 0; i < itens.size(); ++i) chaves.emplace_back(chave(itens[i]), i);
  std::stable_sort(chaves.begin(), chaves.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<T> ordenados;
  ordenados.reserve(itens.size());
  for (auto& [k, i] : chaves) ordenados.push_back(std::move(itens[i]));
  itens = std::move(ordenados);
}

}  // namespace oskel
