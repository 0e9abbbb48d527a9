// A self-signed certificate per device, made at start like a camera does on first boot.
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>
#include <stdexcept>

#include "falso.hpp"

namespace oskel::falso {

namespace {

std::string pem_de(BIO* bio) {
  char* dados = nullptr;
  long n = BIO_get_mem_data(bio, &dados);
  return std::string(dados, static_cast<std::size_t>(n));
}

}  // namespace

Certificado gerar_certificado(const std::string& nome_comum) {
  std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> chave(EVP_EC_gen("P-256"), EVP_PKEY_free);
  std::unique_ptr<X509, decltype(&X509_free)> cert(X509_new(), X509_free);
  if (!chave || !cert) throw std::runtime_error("não foi possível gerar o certificado");
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 365 * 24 * 3600);
  X509_set_pubkey(cert.get(), chave.get());
  X509_NAME* nome = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(nome_comum.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert.get(), nome);
  if (X509_sign(cert.get(), chave.get(), EVP_sha256()) == 0) throw std::runtime_error("falha ao assinar o certificado");

  std::unique_ptr<BIO, decltype(&BIO_free)> b1(BIO_new(BIO_s_mem()), BIO_free), b2(BIO_new(BIO_s_mem()), BIO_free);
  PEM_write_bio_X509(b1.get(), cert.get());
  PEM_write_bio_PrivateKey(b2.get(), chave.get(), nullptr, nullptr, 0, nullptr, nullptr);
  return {pem_de(b1.get()), pem_de(b2.get())};
}

}  // namespace oskel::falso
