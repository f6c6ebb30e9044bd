; The installer's own words, where CPack's template has them in English alone: in English
; and in Japanese, chosen by the installer's language as its pages are (the system's
; display language); the other languages of the pages get the English ones. Included
; (UTF-8) by the template that packaging/windows/CMakeLists.txt makes from CPack's.

!pragma warning disable 6040  ; "LangString not set in language table": English, as meant

; Asked when the program is already installed: Yes uninstalls the old version first, No
; installs over it, Cancel stops.
LangString KQV_ALREADY_INSTALLED ${LANG_ENGLISH} \
  "$(^Name) is already installed.$\n$\nDo you want to uninstall the old version before installing the new one?"
LangString KQV_ALREADY_INSTALLED ${LANG_JAPANESE} \
  "$(^Name) はすでにインストールされています。$\n$\n新しい版を入れる前に、古い版をアンインストールしますか?"

; The old version's uninstaller could not be run (its folder deleted by hand, say); the
; installer then stops.
LangString KQV_UNINSTALL_FAILED ${LANG_ENGLISH} \
  "Uninstalling the old version failed. Nothing was installed."
LangString KQV_UNINSTALL_FAILED ${LANG_JAPANESE} \
  "古い版のアンインストールに失敗しました。インストールは行いませんでした。"

; A line of the details list of the installing page ($1 the value's name, $0 the value).
LangString KQV_REGISTRY_ENTRY ${LANG_ENGLISH} "Set install registry entry: '$1' to '$0'"
LangString KQV_REGISTRY_ENTRY ${LANG_JAPANESE} "レジストリに書き込み: '$1' = '$0'"

; The uninstaller's shortcut in the Start-menu folder, named in the installer's language;
; the uninstaller removes it under either name, whatever its own language.
!define KQV_UNINSTALL_LINK_EN "Uninstall"
!define KQV_UNINSTALL_LINK_JA "アンインストール"
LangString KQV_UNINSTALL_LINK ${LANG_ENGLISH} "${KQV_UNINSTALL_LINK_EN}"
LangString KQV_UNINSTALL_LINK ${LANG_JAPANESE} "${KQV_UNINSTALL_LINK_JA}"

; The foot of each page names the program and its version, not NSIS.
BrandingText "$(^Name) ${VERSION}"
