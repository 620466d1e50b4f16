<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="fr_FR">
<context>
    <name>CAboutDlg</name>
    <message>
        <source>Build %1</source>
        <translation>Build %1</translation>
    </message>
    <message>
        <source>About %1</source>
        <translation>À propos de %1</translation>
    </message>
    <message>
        <source>Copyright Orvane. All rights reserved.</source>
        <translation>Copyright Orvane. Tous droits réservés.</translation>
    </message>
</context>
<context>
    <name>CAttDisplayDlg</name>
    <message>
        <source>Display Attachments</source>
        <translation>Afficher les pièces jointes</translation>
    </message>
    <message>
        <source>These files are attached to the form </source>
        <translation>Ces fichiers sont joints au formulaire </translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Pièces jointes</translation>
    </message>
    <message>
        <source>&amp;Export</source>
        <translation>&amp;Exporter</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Supprimer</translation>
    </message>
    <message>
        <source>There are the following restrictions for attachments:</source>
        <translation>Les pièces jointes sont soumises aux restrictions suivantes&#xa0;:</translation>
    </message>
    <message>
        <source>Choose file to add </source>
        <translation>Choisir le fichier à ajouter </translation>
    </message>
    <message>
        <source>File to add</source>
        <translation>Fichier à ajouter</translation>
    </message>
    <message>
        <source>...</source>
        <translation>...</translation>
    </message>
    <message>
        <source>Browse</source>
        <translation>Parcourir</translation>
    </message>
    <message>
        <source>&amp;Add</source>
        <translation>&amp;Ajouter</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Annuler</translation>
    </message>
    <message>
        <source>Select</source>
        <translation>Sélectionner</translation>
    </message>
    <message>
        <source>Attached: %1</source>
        <translation>Joint : %1</translation>
    </message>
</context>
<context>
    <name>CBarcodeControl</name>
    <message>
        <source>%1 cannot be drawn: %2</source>
        <translation>%1 ne peut pas être dessiné : %2</translation>
    </message>
    <message>
        <source>Not drawn: %1</source>
        <translation>Non dessiné : %1</translation>
    </message>
    <message>
        <source>a character is not in code page 1252</source>
        <translation>un caractère n&apos;est pas dans la page de codes 1252</translation>
    </message>
    <message>
        <source>the character %1 is not in code page 1252</source>
        <translation>le caractère %1 n&apos;est pas dans la page de codes 1252</translation>
    </message>
    <message>
        <source>this kind of barcode cannot encode the value</source>
        <translation>ce type de code-barres ne peut pas coder la valeur</translation>
    </message>
    <message>
        <source>this kind of barcode is not drawn</source>
        <translation>ce type de code-barres n&apos;est pas dessiné</translation>
    </message>
    <message>
        <source>Holds: %1</source>
        <translation>Contient : %1</translation>
    </message>
    <message>
        <source>Barcode %1</source>
        <translation>Code-barres %1</translation>
    </message>
</context>
<context>
    <name>CColorSettings</name>
    <message>
        <source>Mandatory Fields Highlight Color</source>
        <translation>Couleur des champs obligatoires</translation>
    </message>
    <message>
        <source>Fields Highlight Color</source>
        <translation>Couleur de mise en évidence des champs</translation>
    </message>
    <message>
        <source>Fields On Error Color</source>
        <translation>Couleur des champs erronés</translation>
    </message>
    <message>
        <source>Border Hover Color</source>
        <translation>Couleur de bordure au survol</translation>
    </message>
    <message>
        <source>Click to choose the colour.</source>
        <translation>Cliquez pour choisir la couleur.</translation>
    </message>
</context>
<context>
    <name>CComboboxControl</name>
    <message>
        <source>(empty)</source>
        <translation>(vide)</translation>
    </message>
</context>
<context>
    <name>CConfigUpload</name>
    <message>
        <source>Please enter an integer between 1 and %1.</source>
        <translation>Veuillez saisir un nombre entier entre 1 et %1.</translation>
    </message>
    <message>
        <source>&amp;Connect through proxy</source>
        <translation>&amp;Connexion par un proxy</translation>
    </message>
    <message>
        <source>Proxy server &amp;name:</source>
        <translation>&amp;Nom du serveur proxy&#xa0;:</translation>
    </message>
    <message>
        <source>Proxy server &amp;port:</source>
        <translation>P&amp;ort du serveur proxy&#xa0;:</translation>
    </message>
    <message>
        <source>Proxy</source>
        <translation>Proxy</translation>
    </message>
    <message>
        <source>Upload the form packages through a proxy server.</source>
        <translation>Envoyer les paquets de formulaires par un serveur proxy.</translation>
    </message>
    <message>
        <source>The name or address of the proxy server.</source>
        <translation>Le nom ou l&apos;adresse du serveur proxy.</translation>
    </message>
    <message>
        <source>The port of the proxy server, from 1 to 65535.</source>
        <translation>Le port du serveur proxy, de 1 à 65535.</translation>
    </message>
</context>
<context>
    <name>CConfigurationDlg</name>
    <message>
        <source>Upload Configurations</source>
        <translation>Envoi</translation>
    </message>
    <message>
        <source>Background Colors</source>
        <translation>Couleurs de fond</translation>
    </message>
</context>
<context>
    <name>CControl</name>
    <message>
        <source>required</source>
        <translation>obligatoire</translation>
    </message>
</context>
<context>
    <name>CDateField</name>
    <message>
        <source>Week %1</source>
        <translation>Semaine %1</translation>
    </message>
</context>
<context>
    <name>CEncryptionPassword</name>
    <message>
        <source>Please reenter the password.</source>
        <translation>Veuillez saisir à nouveau le mot de passe.</translation>
    </message>
    <message>
        <source>&amp;Please enter the password:</source>
        <translation>&amp;Veuillez saisir le mot de passe&#xa0;:</translation>
    </message>
</context>
<context>
    <name>CFileDialogX</name>
    <message>
        <source>Enable &amp;password</source>
        <translation>Activer le &amp;mot de passe</translation>
    </message>
    <message>
        <source>Protects the saved file with a password: you are asked for it after you confirm the file name, and the file opens only with it.</source>
        <translation>Protège le fichier enregistré par un mot de passe&#xa0;: il vous est demandé après la confirmation du nom de fichier, et le fichier ne s&apos;ouvre qu&apos;avec lui.</translation>
    </message>
</context>
<context>
    <name>CFormPropertiesDlg</name>
    <message>
        <source>&amp;Form id:</source>
        <translation>&amp;Identifiant du formulaire&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;Title:</source>
        <translation>&amp;Titre&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;Author:</source>
        <translation>&amp;Auteur&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;Version:</source>
        <translation>&amp;Version&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;Description:</source>
        <translation>&amp;Description&#xa0;:</translation>
    </message>
    <message>
        <source>&amp;Keywords:</source>
        <translation>&amp;Mots-clés&#xa0;:</translation>
    </message>
    <message>
        <source>Form Properties</source>
        <translation>Propriétés du formulaire</translation>
    </message>
</context>
<context>
    <name>CHTTPUploadProgress</name>
    <message>
        <source>Uploading...</source>
        <translation>Envoi en cours...</translation>
    </message>
    <message>
        <source>C&amp;ancel</source>
        <translation>&amp;Annuler</translation>
    </message>
</context>
<context>
    <name>CInstanceBar</name>
    <message>
        <source>Record number</source>
        <translation>Numéro d’enregistrement</translation>
    </message>
    <message>
        <source>of %1</source>
        <translation>sur %1</translation>
    </message>
</context>
<context>
    <name>CPXTMainFrame</name>
    <message>
        <source>Language: %1</source>
        <translation>Langue : %1</translation>
    </message>
</context>
<context>
    <name>CPageControls</name>
    <message>
        <source>The picture &apos;%1&apos; is left out: its member holds %2 MB, and more than %3 MiB of it come before its picture begins (setting %4).</source>
        <translation>L&apos;image &apos;%1&apos; est laissée de côté : son élément contient %2 Mo, dont plus de %3 Mio précèdent le début de l&apos;image (paramètre %4).</translation>
    </message>
    <message>
        <source>Some pictures of this form&apos;s help texts are not shown: they take more than %1 million pixels (setting %2).</source>
        <translation>Certaines images des textes d&apos;aide de ce formulaire ne sont pas affichées : elles occupent plus de %1 millions de pixels (paramètre %2).</translation>
    </message>
    <message>
        <source>Some help texts of this form are not shown: together they are longer than %1 KiB or have more than %2 tags (settings %3 and %4).</source>
        <translation>Certains textes d&apos;aide de ce formulaire ne sont pas affichés : ensemble, ils dépassent %1 Kio ou ont plus de %2 balises (paramètres %3 et %4).</translation>
    </message>
</context>
<context>
    <name>CPrintDialogX</name>
    <message>
        <source>Form Options</source>
        <translation>Options du formulaire</translation>
    </message>
    <message>
        <source>Print instance wise</source>
        <translation>Impression par instance</translation>
    </message>
    <message>
        <source>P&amp;rint All</source>
        <translation>&amp;Tout imprimer</translation>
    </message>
    <message>
        <source>Print c&amp;urrent</source>
        <translation>Imprimer l&apos;instance c&amp;ourante</translation>
    </message>
    <message>
        <source>Print &amp;instance</source>
        <translation>Imprimer l&apos;&amp;instance</translation>
    </message>
    <message>
        <source>Shrink Output To Printable Area</source>
        <translation>Réduire à la zone imprimable</translation>
    </message>
</context>
<context>
    <name>CPrintJobTab</name>
    <message>
        <source>Append next page duplex</source>
        <translation>Ajouter la page suivante en recto verso</translation>
    </message>
    <message>
        <source>Change Scale by:</source>
        <translation>Modifier l&apos;échelle de&#xa0;:</translation>
    </message>
    <message>
        <source>Fit to page</source>
        <translation>Ajuster à la page</translation>
    </message>
    <message>
        <source>Horizontal duplex</source>
        <translation>Recto verso horizontal</translation>
    </message>
    <message>
        <source>Margin left:</source>
        <translation>Marge gauche&#xa0;:</translation>
    </message>
    <message>
        <source>Margin top:</source>
        <translation>Marge haute&#xa0;:</translation>
    </message>
    <message>
        <source>Needs Confirmation</source>
        <translation>Confirmation requise</translation>
    </message>
    <message>
        <source>Number of &amp;copies:</source>
        <translation>Nombre de &amp;copies&#xa0;:</translation>
    </message>
    <message>
        <source>Page number:</source>
        <translation>Numéro de page&#xa0;:</translation>
    </message>
    <message>
        <source>Print overlay</source>
        <translation>Imprimer la surimpression</translation>
    </message>
    <message>
        <source>Printer:</source>
        <translation>Imprimante&#xa0;:</translation>
    </message>
    <message>
        <source>Tray:</source>
        <translation>Bac&#xa0;:</translation>
    </message>
    <message>
        <source>Vertical duplex</source>
        <translation>Recto verso vertical</translation>
    </message>
</context>
<context>
    <name>CPropSheetEx</name>
    <message>
        <source>Closes the dialog box and saves the changed you have made</source>
        <translation>Ferme la boîte de dialogue et enregistre vos modifications</translation>
    </message>
    <message>
        <source>Closes the dialog box and does not save the changed you have made</source>
        <translation>Ferme la boîte de dialogue sans enregistrer vos modifications</translation>
    </message>
    <message>
        <source>Provides help for the page</source>
        <translation>Affiche l&apos;aide de cette page</translation>
    </message>
    <message>
        <source>Saves the changes and does not close the dialogbox</source>
        <translation>Enregistre les modifications sans fermer la boîte de dialogue</translation>
    </message>
    <message>
        <source>&amp;Apply</source>
        <translation>A&amp;ppliquer</translation>
    </message>
</context>
<context>
    <name>CSearchDlg</name>
    <message>
        <source>Search Instance</source>
        <translation>Rechercher une instance</translation>
    </message>
    <message>
        <source>Search text</source>
        <translation>Texte à rechercher</translation>
    </message>
    <message>
        <source>&amp;Search</source>
        <translation>&amp;Rechercher</translation>
    </message>
</context>
<context>
    <name>CShellPrintUi</name>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>CShellHost</name>
    <message>
        <source>Reading the package &apos;%1&apos;...</source>
        <translation>Lecture du paquet &apos;%1&apos;...</translation>
    </message>
    <message>
        <source>Exporting the data to &apos;%1&apos;...</source>
        <translation>Exportation des données vers &apos;%1&apos;...</translation>
    </message>
</context>
<context>
    <name>CStatusNotice</name>
    <message>
        <source>Saved: %1</source>
        <translation>Enregistré : %1</translation>
    </message>
    <message>
        <source>Print cancelled: %1</source>
        <translation>Impression annulée : %1</translation>
    </message>
    <message>
        <source>Printed: %1</source>
        <translation>Imprimé : %1</translation>
    </message>
    <message>
        <source>Saved as image: %1</source>
        <translation>Enregistré en image : %1</translation>
    </message>
    <message>
        <source>Saved as %1 images, the first: %2</source>
        <translation>Enregistré en %1 images, la première : %2</translation>
    </message>
    <message>
        <source>From the first record again: %1</source>
        <translation>De nouveau à partir du premier enregistrement : %1</translation>
    </message>
    <message>
        <source>Not saved: %1</source>
        <translation>Non enregistré : %1</translation>
    </message>
    <message>
        <source>Saving...</source>
        <translation>Enregistrement en cours...</translation>
    </message>
    <message>
        <source>Printing: %1</source>
        <translation>Impression : %1</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <comment>a page shown: its place among the pages shown, its title</comment>
        <translation>%1 : %2</translation>
    </message>
    <message>
        <source>Page hidden: %1</source>
        <translation>Page masquée : %1</translation>
    </message>
    <message>
        <source>Record saved</source>
        <translation>Enregistrement sauvegardé</translation>
    </message>
    <message>
        <source>Exported: %1, 1 record</source>
        <translation>Exporté : %1, 1 enregistrement</translation>
    </message>
    <message>
        <source>Exported: %1, %2 records</source>
        <translation>Exporté : %1, %2 enregistrements</translation>
    </message>
    <message>
        <source>Export cancelled: %1 was left as it was</source>
        <translation>Exportation annulée : %1 est resté tel quel</translation>
    </message>
    <message>
        <source>Import of %1 cancelled: the records were left as they were</source>
        <translation>Importation de %1 annulée : les enregistrements sont restés tels quels</translation>
    </message>
    <message>
        <source>Imported: 1 record, %1</source>
        <translation>Importé : 1 enregistrement, %1</translation>
    </message>
    <message>
        <source>Imported: %1 records, %2</source>
        <translation>Importé : %1 enregistrements, %2</translation>
    </message>
</context>
<context>
    <name>CTextControl</name>
    <message>
        <source>%1 is valid now</source>
        <translation>%1 est maintenant valide</translation>
    </message>
    <message>
        <source>The entry is valid now</source>
        <translation>La saisie est maintenant valide</translation>
    </message>
    <message>
        <source>%1 is not valid</source>
        <translation>%1 n&apos;est pas valide</translation>
    </message>
    <message>
        <source>%1 is not valid: %2</source>
        <translation>%1 n&apos;est pas valide&#xa0;: %2</translation>
    </message>
    <message>
        <source>The entry is not valid</source>
        <translation>La saisie n&apos;est pas valide</translation>
    </message>
    <message>
        <source>The entry is not valid: %1</source>
        <translation>La saisie n&apos;est pas valide&#xa0;: %1</translation>
    </message>
</context>
<context>
    <name>CUpdateDlg</name>
    <message>
        <source>Update Check</source>
        <translation>Recherche de mises à jour</translation>
    </message>
    <message>
        <source>Installed Version</source>
        <translation>Version installée</translation>
    </message>
    <message>
        <source>Available Version</source>
        <translation>Version disponible</translation>
    </message>
    <message>
        <source>&amp;Update</source>
        <translation>&amp;Mettre à jour</translation>
    </message>
</context>
<context>
    <name>Menu</name>
    <message>
        <source>&amp;Open...</source>
        <translation>&amp;Ouvrir...</translation>
    </message>
    <message>
        <source>&amp;Close</source>
        <translation>&amp;Fermer</translation>
    </message>
    <message>
        <source>Close A&amp;ll</source>
        <translation>Fermer &amp;tout</translation>
    </message>
    <message>
        <source>&amp;Save</source>
        <translation>&amp;Enregistrer</translation>
    </message>
    <message>
        <source>Save &amp;As...</source>
        <translation>Enregistrer &amp;sous...</translation>
    </message>
    <message>
        <source>Save and Uploa&amp;d</source>
        <translation>Enregistrer et en&amp;voyer</translation>
    </message>
    <message>
        <source>Save as Ima&amp;ge...</source>
        <translation>Enregistrer comme &amp;image...</translation>
    </message>
    <message>
        <source>&amp;Print...</source>
        <translation>Im&amp;primer...</translation>
    </message>
    <message>
        <source>Se&amp;tup Printer...</source>
        <translation>&amp;Configurer l&apos;imprimante...</translation>
    </message>
    <message>
        <source>&amp;Send via Email</source>
        <translation>Envoyer par co&amp;urriel</translation>
    </message>
    <message>
        <source>E&amp;xit</source>
        <translation>&amp;Quitter</translation>
    </message>
    <message>
        <source>&amp;Undo</source>
        <translation>&amp;Annuler</translation>
    </message>
    <message>
        <source>Cu&amp;t</source>
        <translation>Co&amp;uper</translation>
    </message>
    <message>
        <source>&amp;Copy</source>
        <translation>&amp;Copier</translation>
    </message>
    <message>
        <source>&amp;Paste</source>
        <translation>C&amp;oller</translation>
    </message>
    <message>
        <source>&amp;Delete</source>
        <translation>&amp;Supprimer</translation>
    </message>
    <message>
        <source>Select &amp;All</source>
        <translation>Tout sé&amp;lectionner</translation>
    </message>
    <message>
        <source>&amp;File</source>
        <translation>&amp;Fichier</translation>
    </message>
    <message>
        <source>F&amp;orm</source>
        <translation>Fo&amp;rmulaire</translation>
    </message>
    <message>
        <source>&amp;Record</source>
        <translation>E&amp;nregistrement</translation>
    </message>
    <message>
        <source>&amp;Zoom</source>
        <translation>&amp;Zoom</translation>
    </message>
    <message>
        <source>&amp;Actions</source>
        <translation>&amp;Actions</translation>
    </message>
    <message>
        <source>Tools and &amp;Help</source>
        <translation>Outils et ai&amp;de</translation>
    </message>
    <message>
        <source>&amp;Status Bar</source>
        <translation>Barre d&apos;é&amp;tat</translation>
    </message>
    <message>
        <source>&amp;Highlight Color Bar</source>
        <translation>Barre des couleurs de &amp;mise en évidence</translation>
    </message>
    <message>
        <source>Highlight &amp;Mandatory Fields</source>
        <translation>Mettre en évidence les champs obli&amp;gatoires</translation>
    </message>
    <message>
        <source>Show &amp;Border Hover Color</source>
        <translation>Afficher la couleur de bordure au &amp;survol</translation>
    </message>
    <message>
        <source>Highlight &amp;Fields</source>
        <translation>Mettre en évidence les &amp;champs</translation>
    </message>
    <message>
        <source>Show &amp;Error Messages in Window</source>
        <translation>Afficher les messages d&apos;&amp;erreur dans la fenêtre</translation>
    </message>
    <message>
        <source>Zoom to 100%</source>
        <translation>Zoom à 100%</translation>
    </message>
    <message>
        <source>Zoom &amp;In</source>
        <translation>Zoom a&amp;vant</translation>
    </message>
    <message>
        <source>Zoom &amp;Out</source>
        <translation>Zoom a&amp;rrière</translation>
    </message>
    <message>
        <source>Adjust To Page Width</source>
        <translation>Ajuster à la largeur de la page</translation>
    </message>
    <message>
        <source>Adjust To Page Height</source>
        <translation>Ajuster à la hauteur de la page</translation>
    </message>
    <message>
        <source>&amp;First Page</source>
        <translation>&amp;Première page</translation>
    </message>
    <message>
        <source>&amp;Previous Page</source>
        <translation>Page pré&amp;cédente</translation>
    </message>
    <message>
        <source>&amp;Next Page</source>
        <translation>Page &amp;suivante</translation>
    </message>
    <message>
        <source>&amp;Last Page</source>
        <translation>&amp;Dernière page</translation>
    </message>
    <message>
        <source>Show &amp;Attachments...</source>
        <translation>Afficher les pièces &amp;jointes...</translation>
    </message>
    <message>
        <source>&amp;Upload Form Package...</source>
        <translation>&amp;Envoyer le paquet de formulaire...</translation>
    </message>
    <message>
        <source>&amp;German</source>
        <translation>&amp;Allemand</translation>
    </message>
    <message>
        <source>&amp;English</source>
        <translation>A&amp;nglais</translation>
    </message>
    <message>
        <source>&amp;Dutch</source>
        <translation>Né&amp;erlandais</translation>
    </message>
    <message>
        <source>&amp;French</source>
        <translation>&amp;Français</translation>
    </message>
    <message>
        <source>For&amp;m Properties...</source>
        <translation>Propriétés du for&amp;mulaire...</translation>
    </message>
    <message>
        <source>&amp;New</source>
        <translation>&amp;Nouveau</translation>
    </message>
    <message>
        <source>Discard &amp;Changes</source>
        <translation>&amp;Annuler les modifications</translation>
    </message>
    <message>
        <source>Cop&amp;y</source>
        <translation>Co&amp;pier</translation>
    </message>
    <message>
        <source>Clea&amp;r</source>
        <translation>E&amp;ffacer</translation>
    </message>
    <message>
        <source>&amp;First Record</source>
        <translation>P&amp;remier enregistrement</translation>
    </message>
    <message>
        <source>&amp;Previous Record</source>
        <translation>Enregistrement pré&amp;cédent</translation>
    </message>
    <message>
        <source>Ne&amp;xt Record</source>
        <translation>Enregistrement s&amp;uivant</translation>
    </message>
    <message>
        <source>L&amp;ast Record</source>
        <translation>&amp;Dernier enregistrement</translation>
    </message>
    <message>
        <source>Searc&amp;h Instance</source>
        <translation>Rec&amp;hercher une instance</translation>
    </message>
    <message>
        <source>Search A&amp;gain</source>
        <translation>Rechercher la suivan&amp;te</translation>
    </message>
    <message>
        <source>&amp;Import Data...</source>
        <translation>&amp;Importer des données...</translation>
    </message>
    <message>
        <source>&amp;Export Data...</source>
        <translation>E&amp;xporter des données...</translation>
    </message>
    <message>
        <source>Send Data via E&amp;mail...</source>
        <translation>Envoyer les données par courrie&amp;l...</translation>
    </message>
    <message>
        <source>&amp;Encode Form Package...</source>
        <translation>&amp;Chiffrer le paquet de formulaire...</translation>
    </message>
    <message>
        <source>Remove Password</source>
        <translation>Supprimer le mot de passe</translation>
    </message>
    <message>
        <source>&amp;Settings...</source>
        <translation>&amp;Paramètres...</translation>
    </message>
    <message>
        <source>&amp;Cascade</source>
        <translation>&amp;Cascade</translation>
    </message>
    <message>
        <source>&amp;Tile</source>
        <translation>&amp;Mosaïque</translation>
    </message>
    <message>
        <source>Paxtile Rerori &amp;Help...</source>
        <translation>&amp;Aide de Paxtile Rerori...</translation>
    </message>
    <message>
        <source>Paxtile Rerori on the &amp;Web</source>
        <translation>Paxtile Rerori sur le &amp;Web</translation>
    </message>
    <message>
        <source>&amp;Search for Updates...</source>
        <translation>Rechercher des &amp;mises à jour...</translation>
    </message>
    <message>
        <source>&amp;About Paxtile Rerori...</source>
        <translation>À &amp;propos de Paxtile Rerori...</translation>
    </message>
    <message>
        <source>&amp;Toolbars</source>
        <translation>&amp;Barres d&apos;outils</translation>
    </message>
    <message>
        <source>&amp;Switch Form Language</source>
        <translation>Changer la &amp;langue du formulaire</translation>
    </message>
    <message>
        <source>Switch Paxtile Rerori &amp;Language</source>
        <translation>Changer la &amp;langue de Paxtile Rerori</translation>
    </message>
    <message>
        <source>&amp;Edit</source>
        <translation>É&amp;dition</translation>
    </message>
    <message>
        <source>&amp;View</source>
        <translation>Affic&amp;hage</translation>
    </message>
    <message>
        <source>&amp;Security</source>
        <translation>&amp;Sécurité</translation>
    </message>
    <message>
        <source>&amp;Tools</source>
        <translation>&amp;Outils</translation>
    </message>
    <message>
        <source>&amp;Window</source>
        <translation>F&amp;enêtre</translation>
    </message>
    <message>
        <source>&amp;Help</source>
        <translation>&amp;Aide</translation>
    </message>
    <message>
        <source>Highlight Color Bar</source>
        <translation>Barre des couleurs de mise en évidence</translation>
    </message>
    <message>
        <source>Sa&amp;ve</source>
        <translation>&amp;Enregistrer</translation>
    </message>
    <message>
        <source>The form has no other language</source>
        <translation>Le formulaire n&apos;a pas d&apos;autre langue</translation>
    </message>
    <message>
        <source>No form is open</source>
        <translation>Aucun formulaire ouvert</translation>
    </message>
</context>
<context>
    <name>Strings</name>
    <message>
        <source>%1, line %2: the polygon &apos;%3&apos; has the point %4, %5 outside its rectangle: a polygon&apos;s points are fractions of its width and height, from 0 to 1, and this one is drawn beyond it.</source>
        <translation>%1, ligne %2 : le polygone &apos;%3&apos; a le point %4, %5 hors de son rectangle : les points d&apos;un polygone sont des fractions de sa largeur et de sa hauteur, de 0 à 1, et celui-ci est dessiné au-delà.</translation>
    </message>
    <message>
        <source>%1, line %2: the calculation of the number &apos;%3&apos; asks $%3.empty, which is true for a typed 0 as well: a 0 typed into the field is replaced. Ask $%3._empty == 1, which only an empty number is.</source>
        <translation>%1, ligne %2 : le calcul du nombre &apos;%3&apos; demande $%3.empty, qui est vrai aussi pour un 0 saisi : un 0 saisi dans le champ est remplacé. Demandez $%3._empty == 1, que seul un nombre vide est.</translation>
    </message>
    <message>
        <source>%1, line %2: the script writes &apos;.value.error =&apos;, which the program reads as &apos;.errorMsg = =&apos;: the script does not run, and its element gets no message. Write this.value.error &quot;text&quot;; without &apos;=&apos;.</source>
        <translation>%1, ligne %2 : le script écrit &apos;.value.error =&apos;, que le programme lit comme &apos;.errorMsg = =&apos; : le script ne s&apos;exécute pas, et son élément ne reçoit aucun message. Écrivez this.value.error &quot;texte&quot;; sans &apos;=&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; has the parameter &apos;%4&apos;, which the program does not read; it is ignored. Write &apos;%5&apos;.</source>
        <translation>%1, ligne %2 : le contrôle &apos;%3&apos; a le paramètre &apos;%4&apos;, que le programme ne lit pas ; il est ignoré. Écrivez &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the title of the label &apos;%3&apos; holds a placeholder ${...}, which a 2.x form&apos;s label shows as written, on the screen and on paper. A read-only text field bound to the element shows its value.</source>
        <translation>%1, ligne %2 : le titre de l&apos;étiquette &apos;%3&apos; contient un espace réservé ${...}, que l&apos;étiquette d&apos;un formulaire 2.x montre tel qu&apos;il est écrit, à l&apos;écran et sur papier. Un champ de texte en lecture seule lié à l&apos;élément montre sa valeur.</translation>
    </message>
    <message>
        <source>%1, line %2: the placeholder %4 in the %5 of the control &apos;%3&apos; names no field and no element of the form; it stays as written.</source>
        <translation>%1, ligne %2 : l&apos;espace réservé %4 dans %5 du contrôle &apos;%3&apos; ne nomme aucun champ ni aucun élément du formulaire ; il reste tel qu&apos;il est écrit.</translation>
    </message>
    <message>
        <source>%1, line %2: the picture &apos;%3&apos; names &apos;%4&apos;, which is no member of the package: it shows no picture.</source>
        <translation>%1, ligne %2 : l&apos;image &apos;%3&apos; nomme &apos;%4&apos;, qui n&apos;est pas un membre du paquet : elle ne montre aucune image.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; names &apos;%4&apos;, which is no command without &apos;action:&apos; and no member of the package: a click does nothing. Write &apos;%5&apos;.</source>
        <translation>%1, ligne %2 : le contrôle &apos;%3&apos; nomme &apos;%4&apos;, qui n&apos;est pas une commande sans &apos;action:&apos; ni un membre du paquet : un clic ne fait rien. Écrivez &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; names &apos;%4&apos;, which is no command, no web or mail address and no member of the package: a click does nothing.</source>
        <translation>%1, ligne %2 : le contrôle &apos;%3&apos; nomme &apos;%4&apos;, qui n&apos;est ni une commande, ni une adresse web ou de courriel, ni un membre du paquet : un clic ne fait rien.</translation>
    </message>
    <message>
        <source>%1, line %2: &apos;%4&apos; holds the placeholder %3, but recipients take no placeholders: the mail is addressed to it as written.</source>
        <translation>%1, ligne %2 : &apos;%4&apos; contient l&apos;espace réservé %3, mais les destinataires ne prennent pas d&apos;espaces réservés : le courriel lui est adressé tel qu&apos;il est écrit.</translation>
    </message>
    <message>
        <source>%1, line %2: &apos;%3&apos; is &apos;%4&apos;, which is no whole number; the program reads %5. Write the number alone (attMaxSize in kilobytes of 1000 bytes).</source>
        <translation>%1, ligne %2 : &apos;%3&apos; vaut &apos;%4&apos;, qui n&apos;est pas un nombre entier ; le programme lit %5. Écrivez le nombre seul (attMaxSize en kilo-octets de 1000 octets).</translation>
    </message>
    <message>
        <source>The target &quot;%1&quot; of a button or link is no command (&quot;action:&quot;), no web or mail address and no member of the package: a click on it does nothing.</source>
        <translation>La cible &quot;%1&quot; d&apos;un bouton ou d&apos;un lien n&apos;est ni une commande (&quot;action:&quot;), ni une adresse web ou de courriel, ni un membre du paquet : un clic dessus ne fait rien.</translation>
    </message>
    <message>
        <source>The element &apos;%1&apos; is not expected where it stands, or an element it needs is missing.</source>
        <translation>L&apos;élément &apos;%1&apos; n&apos;est pas attendu à sa place, ou un élément dont il a besoin manque.</translation>
    </message>
    <message>
        <source>The element &apos;%1&apos; has an attribute it may not have, or lacks one it needs.</source>
        <translation>L&apos;élément &apos;%1&apos; a un attribut qu&apos;il ne peut pas avoir, ou il lui en manque un dont il a besoin.</translation>
    </message>
    <message>
        <source>A value of the element &apos;%1&apos; is not one its schema allows.</source>
        <translation>Une valeur de l&apos;élément &apos;%1&apos; n&apos;est pas de celles que son schéma autorise.</translation>
    </message>
    <message>
        <source>No schema is known for the namespace &apos;%1&apos; of its root element.</source>
        <translation>Aucun schéma n&apos;est connu pour l&apos;espace de noms &apos;%1&apos; de son élément racine.</translation>
    </message>
    <message>
        <source>It does not match its schema (error %1 of the XML reader).</source>
        <translation>Il ne correspond pas à son schéma (erreur %1 du lecteur XML).</translation>
    </message>
    <message>
        <source>forms cannot use WebAssembly; it is switched off in this program.</source>
        <translation>les formulaires ne peuvent pas utiliser WebAssembly ; il est désactivé dans ce programme.</translation>
    </message>
    <message>
        <source>not well-formed XML: line %1, column %2: %3</source>
        <translation>XML mal formé : ligne %1, colonne %2 : %3</translation>
    </message>
    <message>
        <source>The file cannot be read.</source>
        <translation>Le fichier ne peut pas être lu.</translation>
    </message>
    <message>
        <source>The file is too large to be read into memory.</source>
        <translation>Le fichier est trop grand pour être lu en mémoire.</translation>
    </message>
    <message>
        <source>Unable to decrypt the file. It has no valid package header.</source>
        <translation>Impossible de déchiffrer le fichier. Il n&apos;a pas d&apos;en-tête de paquet valide.</translation>
    </message>
    <message>
        <source>The package is protected by a password, and none was given.</source>
        <translation>Le paquet est protégé par un mot de passe, et aucun n&apos;a été donné.</translation>
    </message>
    <message>
        <source>The package is truncated or damaged: it ends too early, or some of its bytes have changed.</source>
        <translation>Le paquet est tronqué ou endommagé : il se termine trop tôt, ou certains de ses octets ont changé.</translation>
    </message>
    <message>
        <source>Two members have the same name apart from upper and lower case.</source>
        <translation>Deux membres ont le même nom, à la casse près.</translation>
    </message>
    <message>
        <source>The text is not well-formed XML (error %1 of the XML reader).</source>
        <translation>Le texte n&apos;est pas du XML bien formé (erreur %1 du lecteur XML).</translation>
    </message>
    <message>
        <source>Its elements are nested more than %1 deep.</source>
        <translation>Ses éléments sont imbriqués sur plus de %1 niveaux.</translation>
    </message>
    <message>
        <source>A text, name or value in it is longer than the XML reader takes.</source>
        <translation>Un texte, un nom ou une valeur qu&apos;il contient est plus long que ce que le lecteur XML accepte.</translation>
    </message>
    <message>
        <source>It does not begin with an element.</source>
        <translation>Il ne commence pas par un élément.</translation>
    </message>
    <message>
        <source>Something follows the end of its root element.</source>
        <translation>Quelque chose suit la fin de son élément racine.</translation>
    </message>
    <message>
        <source>It holds a character that XML does not allow.</source>
        <translation>Il contient un caractère que XML n&apos;autorise pas.</translation>
    </message>
    <message>
        <source>It refers to an entity (&apos;&amp;...;&apos;) that XML does not know, or does not end one.</source>
        <translation>Il fait référence à une entité (&apos;&amp;...;&apos;) que XML ne connaît pas, ou n&apos;en termine pas une.</translation>
    </message>
    <message>
        <source>An attribute is written wrongly: without quotes, &apos;=&apos; or value, with &apos;&lt;&apos; in its value, or twice.</source>
        <translation>Un attribut est mal écrit : sans guillemets, &apos;=&apos; ou valeur, avec &apos;&lt;&apos; dans sa valeur, ou en double.</translation>
    </message>
    <message>
        <source>An end tag does not match its start tag.</source>
        <translation>Une balise de fin ne correspond pas à sa balise de début.</translation>
    </message>
    <message>
        <source>It ends before an element, comment or declaration is closed.</source>
        <translation>Il se termine avant qu&apos;un élément, un commentaire ou une déclaration soit fermé.</translation>
    </message>
    <message>
        <source>A name uses a prefix whose namespace is not declared, or is written wrongly.</source>
        <translation>Un nom utilise un préfixe dont l&apos;espace de noms n&apos;est pas déclaré, ou est mal écrit.</translation>
    </message>
    <message>
        <source>A tag or a name is written wrongly.</source>
        <translation>Une balise ou un nom est mal écrit.</translation>
    </message>
    <message>
        <source>Its character encoding is not supported.</source>
        <translation>Son codage de caractères n&apos;est pas pris en charge.</translation>
    </message>
    <message>
        <source>It has no root element.</source>
        <translation>Il n&apos;a pas d&apos;élément racine.</translation>
    </message>
    <message>
        <source>Document type declarations are not allowed.</source>
        <translation>Les déclarations de type de document ne sont pas autorisées.</translation>
    </message>
    <message>
        <source>It has more than %1 nodes, the most the documents of a form may have (setting %2).</source>
        <translation>Il a plus de %1 nœuds, le maximum que peuvent avoir les documents d&apos;un formulaire (paramètre %2).</translation>
    </message>
    <message>
        <source>Reading it took longer than its work may take.</source>
        <translation>Sa lecture a pris plus de temps que son travail n&apos;en a le droit.</translation>
    </message>
    <message>
        <source>It is too large to be read.</source>
        <translation>Il est trop grand pour être lu.</translation>
    </message>
    <message>
        <source>An element has more than %1 attributes.</source>
        <translation>Un élément a plus de %1 attributs.</translation>
    </message>
    <message>
        <source>The element &apos;%1&apos; has more than %2 child elements, the most an element may have where it is checked.</source>
        <translation>L&apos;élément &apos;%1&apos; a plus de %2 éléments enfants, le maximum qu&apos;un élément peut avoir là où il est vérifié.</translation>
    </message>
    <message>
        <source>It is larger than %1 MiB, the most a document may have (setting %2).</source>
        <translation>Il dépasse %1 Mio, le maximum qu&apos;un document peut avoir (paramètre %2).</translation>
    </message>
    <message>
        <source>Its records, with the document they are read from, take more than %1 MiB, the most the data of a form may take (setting %2).</source>
        <translation>Ses enregistrements, avec le document dont ils sont lus, occupent plus de %1 Mio, le maximum que les données d&apos;un formulaire peuvent occuper (paramètre %2).</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: it brings a print job of its own (%2), and a package never prints itself. A print job can only be given when the program is started.</source>
        <translation>Le paquet &apos;%1&apos; n&apos;est pas ouvert : il apporte sa propre tâche d&apos;impression (%2), et un paquet ne s&apos;imprime jamais lui-même. Une tâche d&apos;impression ne peut être donnée qu&apos;au démarrage du programme.</translation>
    </message>
    <message>
        <source>The package member &apos;%1&apos; is not well-formed XML: line %2, column %3.
%4</source>
        <translation>Le membre &apos;%1&apos; du paquet n&apos;est pas un XML bien formé : ligne %2, colonne %3.
%4</translation>
    </message>
    <message>
        <source>The package member &apos;%1&apos; does not match its schema: line %2.
%3</source>
        <translation>Le membre &apos;%1&apos; du paquet ne correspond pas à son schéma : ligne %2.
%3</translation>
    </message>
    <message>
        <source>The package member &apos;%1&apos; cannot be read: line %2.
%3</source>
        <translation>Le membre &apos;%1&apos; du paquet ne peut pas être lu : ligne %2.
%3</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is truncated or damaged: it ends too early, or some of its bytes have changed. Open a whole copy of it.</source>
        <translation>Le paquet &apos;%1&apos; est tronqué ou endommagé : il s&apos;arrête trop tôt, ou certains de ses octets ont changé. Ouvrez-en une copie complète.</translation>
    </message>
    <message>
        <source>The layout &apos;%1&apos; is not well-formed XML: line %2, column %3.
%4
The page shows only what stands before that place.</source>
        <translation>La mise en page &apos;%1&apos; n&apos;est pas un XML bien formé : ligne %2, colonne %3.
%4
La page ne montre que ce qui précède cet endroit.</translation>
    </message>
    <message>
        <source>%1, line %2: the segment has a control with the id &apos;%3&apos; already (line %4); only the first is shown.</source>
        <translation>%1, ligne %2 : le segment a déjà un contrôle d&apos;identifiant &apos;%3&apos; (ligne %4) ; seul le premier est affiché.</translation>
    </message>
    <message>
        <source>%1, line %2: the block has a control with the id &apos;%3&apos; already (line %4); only the first is shown.</source>
        <translation>%1, ligne %2 : le bloc a déjà un contrôle d&apos;identifiant &apos;%3&apos; (ligne %4) ; seul le premier est affiché.</translation>
    </message>
    <message>
        <source>The style class &apos;%1&apos; is based on itself or on a chain of more than %2 classes: it takes nothing from its base, and the same holds for any other class like it.</source>
        <translation>La classe de style « %1 » repose sur elle-même ou sur une chaîne de plus de %2 classes : elle ne reprend rien de sa base, et il en va de même pour toute autre classe semblable.</translation>
    </message>
    <message>
        <source>The form&apos;s style classes hold more than %1 style attributes, their budget: the classes past it take nothing from their bases.</source>
        <translation>Les classes de style du formulaire contiennent plus de %1 attributs de style, leur budget : les classes au-delà ne reprennent rien de leurs bases.</translation>
    </message>
    <message>
        <source>the file is too large</source>
        <translation>le fichier est trop volumineux</translation>
    </message>
    <message>
        <source>This form contains linked datasets and is therefore 
not suitable for usage with the Paxtile Rerori.</source>
        <translation>Ce formulaire contient des jeux de données liés et ne convient donc 
pas à Paxtile Rerori.</translation>
    </message>
    <message>
        <source>Date, Min-Range = %1, Max-Range = %2</source>
        <translation>Date, minimum = %1, maximum = %2</translation>
    </message>
    <message>
        <source>Number, Precision = %1, Scale = %2, Min-Range = %3, Max-Range = %4</source>
        <translation>Nombre, précision = %1, décimales = %2, minimum = %3, maximum = %4</translation>
    </message>
    <message>
        <source>,</source>
        <translation>,</translation>
    </message>
    <message>
        <source>.</source>
        <translation>.</translation>
    </message>
    <message>
        <source>Jan</source>
        <translation>janv.</translation>
    </message>
    <message>
        <source>Feb</source>
        <translation>févr.</translation>
    </message>
    <message>
        <source>Mar</source>
        <translation>mars</translation>
    </message>
    <message>
        <source>Apr</source>
        <translation>avr.</translation>
    </message>
    <message>
        <source>May</source>
        <translation>mai</translation>
    </message>
    <message>
        <source>Jun</source>
        <translation>juin</translation>
    </message>
    <message>
        <source>Jul</source>
        <translation>juil.</translation>
    </message>
    <message>
        <source>Aug</source>
        <translation>août</translation>
    </message>
    <message>
        <source>Sep</source>
        <translation>sept.</translation>
    </message>
    <message>
        <source>Oct</source>
        <translation>oct.</translation>
    </message>
    <message>
        <source>Nov</source>
        <translation>nov.</translation>
    </message>
    <message>
        <source>Dec</source>
        <translation>déc.</translation>
    </message>
    <message>
        <source>January</source>
        <translation>janvier</translation>
    </message>
    <message>
        <source>February</source>
        <translation>février</translation>
    </message>
    <message>
        <source>March</source>
        <translation>mars</translation>
    </message>
    <message>
        <source>April</source>
        <translation>avril</translation>
    </message>
    <message>
        <source>June</source>
        <translation>juin</translation>
    </message>
    <message>
        <source>July</source>
        <translation>juillet</translation>
    </message>
    <message>
        <source>August</source>
        <translation>août</translation>
    </message>
    <message>
        <source>September</source>
        <translation>septembre</translation>
    </message>
    <message>
        <source>October</source>
        <translation>octobre</translation>
    </message>
    <message>
        <source>November</source>
        <translation>novembre</translation>
    </message>
    <message>
        <source>December</source>
        <translation>décembre</translation>
    </message>
    <message>
        <source>Unknown control being loaded</source>
        <translation>Chargement d&apos;un contrôle inconnu</translation>
    </message>
    <message>
        <source>The following errors occured:
%1
%2</source>
        <translation>Les erreurs suivantes se sont produites&#xa0;:
%1
%2</translation>
    </message>
    <message>
        <source>Please correct all errors of the pages:
%1%2</source>
        <translation>Veuillez corriger toutes les erreurs des pages&#xa0;:
%1%2</translation>
    </message>
    <message>
        <source>%1 (invalid data)
</source>
        <translation>%1 (données non valides)
</translation>
    </message>
    <message>
        <source>%1: %2 (mandatory field)
</source>
        <translation>%1: %2 (champ obligatoire)
</translation>
    </message>
    <message>
        <source>%1: %2 (invalid data)
</source>
        <translation>%1: %2 (données non valides)
</translation>
    </message>
    <message>
        <source>These values are kept although their checks fail, as they already did when the record was shown:
%1%2</source>
        <translation>Ces valeurs sont gardées bien que leur contrôle échoue, comme il échouait déjà quand l’enregistrement a été affiché :
%1%2</translation>
    </message>
    <message>
        <source>Not recalculated: this value is from before the last change, because its calculation did not run to its end.</source>
        <translation>Non recalculé : cette valeur date d’avant la dernière modification, car son calcul n’est pas allé jusqu’à sa fin.</translation>
    </message>
    <message>
        <source>%1: %2 (not recalculated)
</source>
        <translation>%1 : %2 (non recalculé)
</translation>
    </message>
    <message>
        <source>These calculated values were not recalculated and are saved as they stood before the last change:
%1</source>
        <translation>Ces valeurs calculées n’ont pas été recalculées et sont enregistrées telles qu’elles étaient avant la dernière modification :
%1</translation>
    </message>
    <message>
        <source>This form&apos;s calculations, defaults and validations cannot run: the script program &apos;%1&apos; could not be started (it is missing beside this program or the system refused it). Calculated fields are not recalculated; they are marked, and a save says so.</source>
        <translation>Les calculs, valeurs par défaut et validations de ce formulaire ne peuvent pas s’exécuter : le programme de scripts &apos;%1&apos; n’a pas pu être démarré (il manque à côté de ce programme, ou le système l’a refusé). Les champs calculés ne sont pas recalculés ; ils sont marqués, et l’enregistrement le signale.</translation>
    </message>
    <message>
        <source>Not recalculated: %1. A calculation did not run to its end: the marked fields keep their values from before the last change.</source>
        <translation>Non recalculé : %1. Un calcul n’est pas allé jusqu’à sa fin : les champs marqués gardent leurs valeurs d’avant la dernière modification.</translation>
    </message>
    <message>
        <source>Key cannot be empty</source>
        <translation>La clé ne peut pas être vide</translation>
    </message>
    <message>
        <source>Unsupported input File size</source>
        <translation>Taille du fichier d&apos;entrée non prise en charge</translation>
    </message>
    <message>
        <source>Encryption failed!</source>
        <translation>Le chiffrement a échoué&#xa0;!</translation>
    </message>
    <message>
        <source>The package header is damaged: it is not a form package.</source>
        <translation>L&apos;en-tête du paquet est endommagé&#xa0;: ce n&apos;est pas un paquet de formulaire.</translation>
    </message>
    <message>
        <source>The decrypted data end in an invalid padding: the key is wrong or the file is damaged.</source>
        <translation>Les données déchiffrées se terminent par un remplissage non valide&#xa0;: la clé est fausse ou le fichier est endommagé.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is too large to be read into memory.</source>
        <translation>Le fichier &apos;%1&apos; est trop volumineux pour être lu en mémoire.</translation>
    </message>
    <message>
        <source>Could not create the memory file.</source>
        <translation>Le fichier en mémoire n&apos;a pas pu être créé.</translation>
    </message>
    <message>
        <source>The dokument
&apos;%1&apos;
could not be saved:

%2</source>
        <translation>Le document
&apos;%1&apos;
n&apos;a pas pu être enregistré&#xa0;:

%2</translation>
    </message>
    <message>
        <source>Failed to save as UTF-8 encoded file.</source>
        <translation>L&apos;enregistrement au format UTF-8 a échoué.</translation>
    </message>
    <message>
        <source>Password should contain more than one character.</source>
        <translation>Le mot de passe doit contenir plus d&apos;un caractère.</translation>
    </message>
    <message>
        <source>Password should not contain same character.</source>
        <translation>Le mot de passe ne doit pas être composé d&apos;un seul caractère répété.</translation>
    </message>
    <message>
        <source>Please enter no more than %1 characters.</source>
        <translation>Veuillez saisir au plus %1 caractères.</translation>
    </message>
    <message>
        <source>Error:
Code = 0x%1
Source = Line : %2; Char : %3
Error Description = %4
</source>
        <translation>Erreur&#xa0;:
Code = 0x%1
Source = ligne&#xa0;: %2&#xa0;; caractère&#xa0;: %3
Description de l&apos;erreur = %4
</translation>
    </message>
    <message>
        <source>The archive &apos;%1&apos; could not be read or written: %2</source>
        <translation>L&apos;archive &apos;%1&apos; n&apos;a pas pu être lue ou écrite&#xa0;: %2</translation>
    </message>
    <message>
        <source>The file
&apos;%1&apos;
is read-only and cannot be overwritten.

Do you want to save it under another name?</source>
        <translation>Le fichier
&apos;%1&apos;
est en lecture seule et ne peut pas être remplacé.

Voulez-vous l&apos;enregistrer sous un autre nom&#xa0;?</translation>
    </message>
    <message>
        <source>The member &apos;%1&apos; could not be read when the package was opened, and its stored bytes are not at hand: the package &apos;%2&apos; is not saved, so that nothing of it is lost.</source>
        <translation>L&apos;élément &apos;%1&apos; n&apos;a pas pu être lu à l&apos;ouverture du paquet et ses octets enregistrés ne sont pas disponibles&#xa0;: le paquet &apos;%2&apos; n&apos;est pas enregistré, afin que rien n&apos;en soit perdu.</translation>
    </message>
    <message>
        <source>Highlight Mandatory Fields</source>
        <translation>Champs obligatoires en évidence</translation>
    </message>
    <message>
        <source>Show Border Hover Color</source>
        <translation>Couleur de bordure au survol</translation>
    </message>
    <message>
        <source>Highlight Fields</source>
        <translation>Champs en évidence</translation>
    </message>
    <message>
        <source>Show Error Messages in Window</source>
        <translation>Messages d&apos;erreur dans la fenêtre</translation>
    </message>
    <message>
        <source>Adjust To Page Width</source>
        <translation>Ajuster à la largeur de la page</translation>
    </message>
    <message>
        <source>Fit To Page</source>
        <translation>Page entière</translation>
    </message>
    <message>
        <source>Extra and Help</source>
        <translation>Outils et aide</translation>
    </message>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
    <message>
        <source>Form</source>
        <translation>Formulaire</translation>
    </message>
    <message>
        <source>PXT Rerori Files (*.pxtp)|*.pxtp|All Files (*.*)|*.*||</source>
        <translation>Fichiers PXT Rerori (*.pxtp)|*.pxtp|Tous les fichiers (*.*)|*.*||</translation>
    </message>
    <message>
        <source>Paxtile Rerori Settings</source>
        <translation>Paramètres de Paxtile Rerori</translation>
    </message>
    <message>
        <source>Instance %1 of %2    </source>
        <translation>Instance %1 sur %2    </translation>
    </message>
    <message>
        <source>Proxy server name cannot be empty.</source>
        <translation>Le nom du serveur proxy ne peut pas être vide.</translation>
    </message>
    <message>
        <source>Proxy server port cannot be zero.</source>
        <translation>Le port du serveur proxy ne peut pas être zéro.</translation>
    </message>
    <message>
        <source>Page %1 of %2     </source>
        <translation>Page %1 sur %2     </translation>
    </message>
    <message>
        <source>File</source>
        <translation>Fichier</translation>
    </message>
    <message>
        <source>Actions</source>
        <translation>Actions</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>Enregistrement</translation>
    </message>
    <message>
        <source>Unable to open the file. 
The file name (including the full path) must not contain more than 100 characters.
Please rename the file accordingly.</source>
        <translation>Impossible d&apos;ouvrir le fichier. 
Le nom du fichier (chemin complet compris) ne doit pas dépasser 100 caractères.
Veuillez renommer le fichier en conséquence.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; cannot be opened: %2</source>
        <translation>Le fichier &apos;%1&apos; ne peut pas être ouvert&#xa0;: %2</translation>
    </message>
    <message>
        <source>The temporary folder of the form cannot be created: %1</source>
        <translation>Le dossier temporaire du formulaire ne peut pas être créé&#xa0;: %1</translation>
    </message>
    <message>
        <source>Unable to decrypt the file.</source>
        <translation>Impossible de déchiffrer le fichier.</translation>
    </message>
    <message>
        <source>Either decompression failed or decryption failed because of the wrong password.</source>
        <translation>La décompression a échoué, ou le déchiffrement a échoué à cause d&apos;un mot de passe erroné.</translation>
    </message>
    <message>
        <source>Form is not found in the package file.</source>
        <translation>Aucun formulaire n&apos;a été trouvé dans le paquet.</translation>
    </message>
    <message>
        <source>The form package cannot be opened. 
Please make sure that you use the latest version of the Paxtile Rerori.
 It can be downloaded for free at %1</source>
        <translation>Le paquet de formulaire ne peut pas être ouvert. 
Veuillez vérifier que vous utilisez la dernière version de Paxtile Rerori.
 Elle peut être téléchargée gratuitement sur %1</translation>
    </message>
    <message>
        <source>The form package %1 cannot be opened: its form, of version 2.4 or 2.5, reads its title and parameters from the member info.xml, which the package does not hold. Please ask whoever made the package to add info.xml.</source>
        <translation>Le paquet de formulaire %1 ne peut pas être ouvert : son formulaire, de version 2.4 ou 2.5, lit son titre et ses paramètres dans le membre info.xml, que le paquet ne contient pas. Veuillez demander à la personne qui a créé le paquet d&apos;y ajouter info.xml.</translation>
    </message>
    <message>
        <source>Unable to open the package file %1, not a valid file</source>
        <translation>Impossible d&apos;ouvrir le paquet %1&#xa0;: ce n&apos;est pas un fichier valide</translation>
    </message>
    <message>
        <source>Either the datafile %1 format is not valid or an incorrect password was entered</source>
        <translation>Le format du fichier de données %1 n&apos;est pas valide ou un mot de passe erroné a été saisi</translation>
    </message>
    <message>
        <source>Unexpected exception while opening the pxtp file.</source>
        <translation>Erreur inattendue à l&apos;ouverture du fichier pxtp.</translation>
    </message>
    <message>
        <source>Passwords are not identical !</source>
        <translation>Les mots de passe ne sont pas identiques&#xa0;!</translation>
    </message>
    <message>
        <source>The password holds characters outside the Western European character set (code page 1252), in which packages keep their passwords. Please choose another password.</source>
        <translation>Le mot de passe contient des caractères hors du jeu de caractères d&apos;Europe occidentale (page de codes 1252), dans lequel les paquets conservent leurs mots de passe. Veuillez choisir un autre mot de passe.</translation>
    </message>
    <message>
        <source>Do you want to save the changes done to the form?</source>
        <translation>Voulez-vous enregistrer les modifications du formulaire&#xa0;?</translation>
    </message>
    <message>
        <source>Do you want to save this empty instance?</source>
        <translation>Voulez-vous enregistrer cette instance vide&#xa0;?</translation>
    </message>
    <message>
        <source>The file %1 is not found in the disk.</source>
        <translation>Le fichier %1 est introuvable sur le disque.</translation>
    </message>
    <message>
        <source>The name &apos;%1&apos; would leave the folder of the package: the package &apos;%2&apos; is not saved.</source>
        <translation>Le nom &apos;%1&apos; sortirait du dossier du paquet&#xa0;: le paquet &apos;%2&apos; n&apos;est pas enregistré.</translation>
    </message>
    <message>
        <source>Data XML File(*.xml)|*.xml||</source>
        <translation>Fichier de données XML (*.xml)|*.xml||</translation>
    </message>
    <message>
        <source>Select data XML file</source>
        <translation>Choisir le fichier de données XML</translation>
    </message>
    <message>
        <source>Do you really want to delete the current instance?</source>
        <translation>Voulez-vous vraiment supprimer l&apos;instance courante&#xa0;?</translation>
    </message>
    <message>
        <source>Clear instance will clear the contents in each control. Do you really want to proceed with this operation?</source>
        <translation>Effacer l&apos;instance videra le contenu de chaque contrôle. Voulez-vous vraiment continuer&#xa0;?</translation>
    </message>
    <message>
        <source>Do you really want to discard the changes?</source>
        <translation>Voulez-vous vraiment annuler les modifications&#xa0;?</translation>
    </message>
    <message>
        <source>The key %1 is already held by instance %2.</source>
        <translation>La clé %1 appartient déjà à l’instance %2.</translation>
    </message>
    <message>
        <source>The import replaces all %1 instances of this form, with their attachments, by those of the data file. Do you want to import it?</source>
        <translation>L’importation remplace toutes les %1 instances de ce formulaire, avec leurs pièces jointes, par celles du fichier de données. Voulez-vous l’importer&#xa0;?</translation>
    </message>
    <message>
        <source>These members of the package cannot be read; they are kept in the package as they are:
%1</source>
        <translation>Ces éléments du paquet ne peuvent pas être lus&#xa0;; ils sont conservés tels quels dans le paquet&#xa0;:
%1</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: reading it takes longer than the program allows for opening a form.</source>
        <translation>Le paquet &apos;%1&apos; n&apos;est pas ouvert : sa lecture prend plus de temps que le programme n&apos;en accorde à l&apos;ouverture d&apos;un formulaire.</translation>
    </message>
    <message>
        <source>The package is not saved: its data would be larger than the program reads back when it opens the package (settings %1 and %2). The package on disk stays as it was.</source>
        <translation>Le paquet n&apos;est pas enregistré : ses données dépasseraient ce que le programme relit à l&apos;ouverture du paquet (paramètres %1 et %2). Le paquet sur le disque reste tel qu&apos;il était.</translation>
    </message>
    <message>
        <source>The records of this package (&apos;%1&apos;) take %2 MiB, more than the program reads: a member of a package may take %3 MiB (setting %4), the data of a form %5 MiB (setting %6).</source>
        <translation>Les enregistrements de ce paquet (&apos;%1&apos;) occupent %2 Mio, plus que ce que le programme lit : un élément d&apos;un paquet peut occuper %3 Mio (paramètre %4), les données d&apos;un formulaire %5 Mio (paramètre %6).</translation>
    </message>
    <message>
        <source>The records of this package (&apos;%1&apos;) were not read: the form opens without them. So that they stay as they are, the package cannot be saved; what you type here is not kept.</source>
        <translation>Les enregistrements de ce paquet (&apos;%1&apos;) n&apos;ont pas été lus : le formulaire s&apos;ouvre sans eux. Pour qu&apos;ils restent tels quels, le paquet ne peut pas être enregistré ; ce que vous saisissez ici n&apos;est pas conservé.</translation>
    </message>
    <message>
        <source>The package is not saved: its records (&apos;%1&apos;) were not read when it was opened, and a save would replace them with the records shown. The package on disk stays as it was.</source>
        <translation>Le paquet n&apos;est pas enregistré : ses enregistrements (&apos;%1&apos;) n&apos;ont pas été lus à l&apos;ouverture, et un enregistrement les remplacerait par ceux affichés. Le paquet sur le disque reste tel qu&apos;il était.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: unpacked, its members would take more than %2 MiB of memory (setting %3).</source>
        <translation>Le paquet &apos;%1&apos; n&apos;est pas ouvert : décompressés, ses éléments occuperaient plus de %2 Mio de mémoire (paramètre %3).</translation>
    </message>
    <message>
        <source>Unpacked, its members would take more memory than a package may (setting %1).</source>
        <translation>Décompressés, ses éléments occuperaient plus de mémoire qu&apos;un paquet ne le peut (paramètre %1).</translation>
    </message>
    <message>
        <source>Not taken: the value the form&apos;s scripts gave &apos;%2&apos; would make this form&apos;s values, as the scripts see them, longer than %1 KB together; it keeps what it held.</source>
        <translation>Non repris : la valeur que les scripts du formulaire ont donnée à &apos;%2&apos; rendrait les valeurs de ce formulaire, telles que les scripts les voient, plus longues que %1 Ko au total ; il garde ce qu&apos;il contenait.</translation>
    </message>
    <message>
        <source>The layout &apos;%1&apos; is not shown, nor any other layout that does not fit: the form&apos;s documents would be larger than the program allows (settings %2 and %3).</source>
        <translation>La mise en page &apos;%1&apos; n&apos;est pas affichée, ni aucune autre mise en page qui ne tient plus : les documents du formulaire dépasseraient ce que le programme permet (paramètres %2 et %3).</translation>
    </message>
    <message>
        <source>The page &apos;%1&apos; has more controls than the program makes: only the first %2 are shown (setting %3).</source>
        <translation>La page &apos;%1&apos; a plus de contrôles que le programme n&apos;en crée : seuls les %2 premiers sont affichés (paramètre %3).</translation>
    </message>
    <message>
        <source>Making the controls of the page &apos;%1&apos; took longer than showing a page may take: only the first %2 are shown.</source>
        <translation>La création des contrôles de la page &apos;%1&apos; a pris plus de temps que l&apos;affichage d&apos;une page ne peut en prendre : seuls les %2 premiers sont affichés.</translation>
    </message>
    <message>
        <source>Drawing the layout &apos;%1&apos; of the page &apos;%2&apos; takes %3 ms: the page is slow to show.</source>
        <translation>Le dessin de la mise en page &apos;%1&apos; de la page &apos;%2&apos; prend %3 ms : la page s&apos;affiche lentement.</translation>
    </message>
    <message>
        <source>Drawing the control &apos;%1&apos; of the page &apos;%2&apos; takes %3 ms: the page is slow to show.</source>
        <translation>Le dessin du contrôle &apos;%1&apos; de la page &apos;%2&apos; prend %3 ms : la page s&apos;affiche lentement.</translation>
    </message>
    <message>
        <source>Drawing the layout &apos;%1&apos; of the page &apos;%2&apos; took longer than drawing a page may take: what did not fit in the time is left out.</source>
        <translation>Le dessin de la mise en page &apos;%1&apos; de la page &apos;%2&apos; a pris plus de temps que le dessin d&apos;une page ne peut en prendre : ce qui n&apos;a pas tenu dans ce temps est omis.</translation>
    </message>
    <message>
        <source>Drawing the page &apos;%1&apos; took longer than drawing a page may take, spread over its %2 layouts and %3 controls: what did not fit in the time is left out.</source>
        <translation>Le dessin de la page &apos;%1&apos; a pris plus de temps que le dessin d&apos;une page ne peut en prendre, réparti sur ses %2 mises en page et ses %3 contrôles : ce qui n&apos;a pas tenu dans ce temps est omis.</translation>
    </message>
    <message>
        <source>Creating the Stream object failed</source>
        <translation>La création de l&apos;objet flux a échoué</translation>
    </message>
    <message>
        <source>A selection is required!</source>
        <translation>Une sélection est requise&#xa0;!</translation>
    </message>
    <message>
        <source>The target &quot;%1&quot; is not opened: a form opens only web addresses (http, https), mail addresses and members of its package.</source>
        <translation>La cible &quot;%1&quot; n&apos;est pas ouverte&#xa0;: un formulaire n&apos;ouvre que des adresses web (http, https), des adresses électroniques et des éléments de son paquet.</translation>
    </message>
    <message>
        <source>The package member &quot;%1&quot; is not opened: its type (%2) is no document or picture.</source>
        <translation>L&apos;élément du paquet &quot;%1&quot; n&apos;est pas ouvert&#xa0;: son type (%2) n&apos;est ni un document ni une image.</translation>
    </message>
    <message>
        <source>This is a mandatory field.  </source>
        <translation>Ce champ est obligatoire.  </translation>
    </message>
    <message>
        <source>Unable to load mail system support.</source>
        <translation>Impossible de charger la prise en charge de la messagerie.</translation>
    </message>
    <message>
        <source>Send Mail failed to send message.</source>
        <translation>Le message n&apos;a pas pu être envoyé.</translation>
    </message>
    <message>
        <source>The mail&apos;s subject and text were too long to hand to the mail program and have been shortened.</source>
        <translation>L&apos;objet et le texte du message étaient trop longs pour être transmis au programme de messagerie et ont été raccourcis.</translation>
    </message>
    <message>
        <source>The attachment %1 is not found in the disk, so the mail will not be sent.</source>
        <translation>La pièce jointe %1 est introuvable sur le disque&#xa0;: le courriel ne sera donc pas envoyé.</translation>
    </message>
    <message>
        <source>The form package does not permit this action.</source>
        <translation>Le paquet de formulaire n&apos;autorise pas cette action.</translation>
    </message>
    <message>
        <source>The current form has been modified.
Do you want to save the changes and upload it?</source>
        <translation>Le formulaire courant a été modifié.
Voulez-vous enregistrer les modifications et l&apos;envoyer&#xa0;?</translation>
    </message>
    <message>
        <source>Do you want to save the current instance?</source>
        <translation>Voulez-vous enregistrer l&apos;instance courante&#xa0;?</translation>
    </message>
    <message>
        <source>The string should not have more than %1 characters.</source>
        <translation>Le texte ne doit pas comporter plus de %1 caractères.</translation>
    </message>
    <message>
        <source>The string should have at least %1 characters.</source>
        <translation>Le texte doit comporter au moins %1 caractères.</translation>
    </message>
    <message>
        <source>The number should not be more than %1</source>
        <translation>Le nombre ne doit pas dépasser %1</translation>
    </message>
    <message>
        <source>The number should not be less than %1</source>
        <translation>Le nombre ne doit pas être inférieur à %1</translation>
    </message>
    <message>
        <source>Please enter a valid number.</source>
        <translation>Veuillez saisir un nombre valide.</translation>
    </message>
    <message>
        <source>Too many digits. The number of digits should not be greater than %1.</source>
        <translation>Trop de chiffres. Le nombre ne doit pas avoir plus de %1 chiffres.</translation>
    </message>
    <message>
        <source>The date should be in %1 format (e.g. %2)</source>
        <translation>La date doit être au format %1 (par exemple %2)</translation>
    </message>
    <message>
        <source>12.03.2022 12:59:00</source>
        <translation>12.03.2022 12:59:00</translation>
    </message>
    <message>
        <source>Please enter instance between 1 and %1 for printing.</source>
        <translation>Veuillez indiquer une instance entre 1 et %1 pour l&apos;impression.</translation>
    </message>
    <message>
        <source>Printing</source>
        <translation>Impression</translation>
    </message>
    <message>
        <source>on %1</source>
        <translation>sur %1</translation>
    </message>
    <message>
        <source>Page %1</source>
        <translation>Page %1</translation>
    </message>
    <message>
        <source>Failed to start the print job.</source>
        <translation>La tâche d&apos;impression n&apos;a pas pu démarrer.</translation>
    </message>
    <message>
        <source>The PDF file %1 was not written: a print writes the new file beside it first, so that a cancelled print leaves the old file whole, and the folder %2 does not let you make a file in it.
Print to a file in a folder you may write in.</source>
        <translation>Le fichier PDF %1 n&apos;a pas été écrit : une impression écrit d&apos;abord le nouveau fichier à côté de lui, afin qu&apos;une impression annulée laisse l&apos;ancien fichier intact, et le dossier %2 ne vous permet pas d&apos;y créer un fichier.
Imprimez dans un fichier d&apos;un dossier où vous pouvez écrire.</translation>
    </message>
    <message>
        <source>The PDF file %1 was not written: it is a link to a file that does not exist, and a print does not follow such a link.
Print to the file itself.</source>
        <translation>Le fichier PDF %1 n&apos;a pas été écrit : c&apos;est un lien vers un fichier qui n&apos;existe pas, et une impression ne suit pas un tel lien.
Imprimez dans le fichier lui-même.</translation>
    </message>
    <message>
        <source>The PDF file %1 was not written: %2</source>
        <translation>Le fichier PDF %1 n&apos;a pas été écrit : %2</translation>
    </message>
    <message>
        <source>Please enter a number of copies between 1 and %1.</source>
        <translation>Veuillez indiquer un nombre de copies entre 1 et %1.</translation>
    </message>
    <message>
        <source>The desired printer could not be chosen.</source>
        <translation>L&apos;imprimante souhaitée n&apos;a pas pu être choisie.</translation>
    </message>
    <message>
        <source>The URL where form has to be uploaded is empty. Please enter proper URL.</source>
        <translation>L&apos;adresse à laquelle envoyer le formulaire est vide. Veuillez indiquer une adresse correcte.</translation>
    </message>
    <message>
        <source>File could not be uploaded because of the timeout.</source>
        <translation>Le fichier n&apos;a pas pu être envoyé en raison du délai dépassé.</translation>
    </message>
    <message>
        <source>Internet session could not be opened.</source>
        <translation>La session Internet n&apos;a pas pu être ouverte.</translation>
    </message>
    <message>
        <source>Unable to connect to:
&quot;%1&quot;. </source>
        <translation>Impossible de se connecter à&#xa0;:
&quot;%1&quot;. </translation>
    </message>
    <message>
        <source>Server busy.
Paxtile Rerori is having trouble connecting to server at this time. Please try again later.</source>
        <translation>Serveur occupé.
Paxtile Rerori n&apos;arrive pas à se connecter au serveur pour le moment. Veuillez réessayer plus tard.</translation>
    </message>
    <message>
        <source>Failed to upload %1 file.</source>
        <translation>Le fichier %1 n&apos;a pas pu être envoyé.</translation>
    </message>
    <message>
        <source>VEK server does not respond.
Error message: &apos;%1&apos;</source>
        <translation>Le serveur VEK ne répond pas.
Message d&apos;erreur&#xa0;: &apos;%1&apos;</translation>
    </message>
    <message>
        <source>The form server %1 is reached over plain http: the form package travels unencrypted and the server cannot be verified.
Do you want to upload it anyway?</source>
        <translation>Le serveur de formulaires %1 est joint en http simple&#xa0;: le paquet de formulaire circule sans chiffrement et le serveur ne peut pas être vérifié.
Voulez-vous quand même l&apos;envoyer&#xa0;?</translation>
    </message>
    <message>
        <source>The form package is not uploaded to &quot;%1&quot;: a form package is uploaded only over https or http.</source>
        <translation>Le paquet de formulaire n&apos;est pas envoyé à &quot;%1&quot;&#xa0;: un paquet de formulaire n&apos;est envoyé que par https ou http.</translation>
    </message>
    <message>
        <source>The certificate of the server %1 was not accepted, so nothing was sent.
%2</source>
        <translation>Le certificat du serveur %1 n&apos;a pas été accepté&#xa0;: rien n&apos;a donc été envoyé.
%2</translation>
    </message>
    <message>
        <source>No secure connection to the server %1 could be made, so nothing was sent.
%2</source>
        <translation>Aucune connexion sécurisée au serveur %1 n&apos;a pu être établie&#xa0;: rien n&apos;a donc été envoyé.
%2</translation>
    </message>
    <message>
        <source>The server answered with the address &quot;%1&quot;, which is not opened: only http and https addresses are.</source>
        <translation>Le serveur a répondu par l&apos;adresse &quot;%1&quot;, qui n&apos;est pas ouverte&#xa0;: seules les adresses http et https le sont.</translation>
    </message>
    <message>
        <source>The copy of the form package for the upload could not be made: %1</source>
        <translation>La copie du paquet de formulaire pour l&apos;envoi n&apos;a pas pu être créée&#xa0;: %1</translation>
    </message>
    <message>
        <source>HTTP Error : The request has timed out.
</source>
        <translation>Erreur HTTP&#xa0;: le délai de la requête est dépassé.
</translation>
    </message>
    <message>
        <source>HTTP Error : An internal error has occurred.
</source>
        <translation>Erreur HTTP&#xa0;: une erreur interne s&apos;est produite.
</translation>
    </message>
    <message>
        <source>HTTP Error : The URL is invalid.
</source>
        <translation>Erreur HTTP&#xa0;: l&apos;adresse n&apos;est pas valide.
</translation>
    </message>
    <message>
        <source>HTTP Error : The URL scheme could not be recognized or is not supported.
</source>
        <translation>Erreur HTTP&#xa0;: le schéma de l&apos;adresse n&apos;est pas reconnu ou n&apos;est pas pris en charge.
</translation>
    </message>
    <message>
        <source>HTTP Error : The server name could not be resolved.</source>
        <translation>Erreur HTTP&#xa0;: le nom du serveur n&apos;a pas pu être résolu.</translation>
    </message>
    <message>
        <source>HTTP Error : The attempt to connect to the server failed.</source>
        <translation>Erreur HTTP&#xa0;: la tentative de connexion au serveur a échoué.</translation>
    </message>
    <message>
        <source>HTTP Error : The connection with the server has been terminated.</source>
        <translation>Erreur HTTP&#xa0;: la connexion avec le serveur a été interrompue.</translation>
    </message>
    <message>
        <source>HTTP Error : The connection with the server has been reset.</source>
        <translation>Erreur HTTP&#xa0;: la connexion avec le serveur a été réinitialisée.</translation>
    </message>
    <message>
        <source>HTTP Error : The request to the proxy was invalid.</source>
        <translation>Erreur HTTP&#xa0;: la requête au proxy n&apos;était pas valide.</translation>
    </message>
    <message>
        <source>HTTP Error : Unknown Error</source>
        <translation>Erreur HTTP&#xa0;: erreur inconnue</translation>
    </message>
    <message>
        <source>The installed program version is up to date.</source>
        <translation>La version installée du programme est à jour.</translation>
    </message>
    <message>
        <source>An improved program version is available! Click update button to enter download section.</source>
        <translation>Une version améliorée du programme est disponible&#xa0;! Cliquez sur «&#xa0;Mettre à jour&#xa0;» pour accéder à la page de téléchargement.</translation>
    </message>
    <message>
        <source>The program information could not be retrieved.</source>
        <translation>Les informations sur le programme n&apos;ont pas pu être obtenues.</translation>
    </message>
    <message>
        <source>Opening the Orvane download page in web browser. 
Please close the application before installing the new version.</source>
        <translation>Ouverture de la page de téléchargement d&apos;Orvane dans le navigateur web. 
Veuillez fermer l&apos;application avant d&apos;installer la nouvelle version.</translation>
    </message>
    <message>
        <source>Version: </source>
        <translation>Version&#xa0;: </translation>
    </message>
    <message>
        <source>Looking for the program information...</source>
        <translation>Recherche des informations sur le programme...</translation>
    </message>
    <message>
        <source>Size(KB)</source>
        <translation>Taille (Ko)</translation>
    </message>
    <message>
        <source>Attachments</source>
        <translation>Pièces jointes</translation>
    </message>
    <message>
        <source>No.</source>
        <translation>N°</translation>
    </message>
    <message>
        <source>All types of files can be added as attachment.</source>
        <translation>Tous les types de fichiers peuvent être joints.</translation>
    </message>
    <message>
        <source>No more than %1 attachments are allowed.</source>
        <translation>%1 pièces jointes au maximum sont autorisées.</translation>
    </message>
    <message>
        <source>An attached file must not be over %1 KB in size.</source>
        <translation>Un fichier joint ne doit pas dépasser %1 Ko.</translation>
    </message>
    <message>
        <source>Attachments with the extension %1 are not allowed.</source>
        <translation>Les pièces jointes avec l&apos;extension %1 ne sont pas autorisées.</translation>
    </message>
    <message>
        <source>Only attachments with extensions %1 are allowed.</source>
        <translation>Seules les pièces jointes avec les extensions %1 sont autorisées.</translation>
    </message>
    <message>
        <source>All Files (*.*)|*.*||</source>
        <translation>Tous les fichiers (*.*)|*.*||</translation>
    </message>
    <message>
        <source>The attachment&apos;s file name contains characters which cant be handled by the PXT server.
Please rename the file before adding it.</source>
        <translation>Le nom du fichier joint contient des caractères que le serveur PXT ne peut pas traiter.
Veuillez renommer le fichier avant de l&apos;ajouter.</translation>
    </message>
    <message>
        <source>%1 is not a valid attachment file.</source>
        <translation>%1 n&apos;est pas un fichier joint valide.</translation>
    </message>
    <message>
        <source>The attachment file size should not exceed %1KB.</source>
        <translation>La taille du fichier joint ne doit pas dépasser %1 Ko.</translation>
    </message>
    <message>
        <source>Cannot add a new attachment. Maximum attachments allowed is %1 which the form already has.</source>
        <translation>Impossible d&apos;ajouter une nouvelle pièce jointe. Le formulaire a déjà le nombre maximal autorisé de %1 pièces jointes.</translation>
    </message>
    <message>
        <source>Do you really want to delete the attachment file %1?</source>
        <translation>Voulez-vous vraiment supprimer le fichier joint %1&#xa0;?</translation>
    </message>
    <message>
        <source>Select folder for download</source>
        <translation>Choisir le dossier de téléchargement</translation>
    </message>
    <message>
        <source>The selected file is already attached to the form.</source>
        <translation>Le fichier choisi est déjà joint au formulaire.</translation>
    </message>
    <message>
        <source>Copying the file &quot;%1&quot; to &quot;%2&quot; failed.</source>
        <translation>La copie du fichier &quot;%1&quot; vers &quot;%2&quot; a échoué.</translation>
    </message>
    <message>
        <source>Download completed successfully.</source>
        <translation>Le téléchargement s&apos;est terminé avec succès.</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; already exists.
 Do you want to overwrite it?</source>
        <translation>Le fichier &apos;%1&apos; existe déjà.
 Voulez-vous le remplacer&#xa0;?</translation>
    </message>
    <message>
        <source>These files could not be exported:
%1</source>
        <translation>Ces fichiers n&apos;ont pas pu être exportés&#xa0;:
%1</translation>
    </message>
    <message>
        <source>The file &apos;%1&apos; is larger than %2 MiB and cannot be attached.</source>
        <translation>Le fichier &apos;%1&apos; dépasse %2 Mio et ne peut pas être joint.</translation>
    </message>
    <message>
        <source>The attachment name &apos;%1&apos; cannot be used as a file name.</source>
        <translation>Le nom de pièce jointe &apos;%1&apos; ne peut pas servir de nom de fichier.</translation>
    </message>
    <message>
        <source>Speech output is off: the speech service (speech-dispatcher) could not be reached.</source>
        <translation>La sortie vocale est désactivée : le service vocal (speech-dispatcher) n&apos;a pas pu être joint.</translation>
    </message>
    <message>
        <source>Speech output failed: the speech service (speech-dispatcher) stopped answering.</source>
        <translation>La sortie vocale a échoué : le service vocal (speech-dispatcher) ne répond plus.</translation>
    </message>
    <message>
        <source>About to print page %1
Printer: %2
Tray: %3

Press OK to continue.</source>
        <translation>Impression de la page %1
Imprimante&#xa0;: %2
Bac&#xa0;: %3

Cliquez sur OK pour continuer.</translation>
    </message>
    <message>
        <source>Form package validity expired.</source>
        <translation>La validité du paquet de formulaire a expiré.</translation>
    </message>
    <message>
        <source>The print job %1 was not run: the package %2 does not permit print jobs from outside.</source>
        <translation>La tâche d&apos;impression %1 n&apos;a pas été exécutée : le paquet %2 n&apos;autorise pas les tâches d&apos;impression externes.</translation>
    </message>
    <message>
        <source>The print job %1 was not run: the package %2 was not opened for it.</source>
        <translation>La tâche d&apos;impression %1 n&apos;a pas été exécutée : le paquet %2 n&apos;a pas été ouvert pour elle.</translation>
    </message>
    <message>
        <source>the file or folder does not exist</source>
        <translation>le fichier ou le dossier n&apos;existe pas</translation>
    </message>
    <message>
        <source>access is denied</source>
        <translation>l&apos;accès est refusé</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>c&apos;est un dossier</translation>
    </message>
    <message>
        <source>a part of the path is not a folder</source>
        <translation>une partie du chemin n&apos;est pas un dossier</translation>
    </message>
    <message>
        <source>the path leads through too many links</source>
        <translation>le chemin passe par trop de liens</translation>
    </message>
    <message>
        <source>the name is too long</source>
        <translation>le nom est trop long</translation>
    </message>
    <message>
        <source>too many files are open</source>
        <translation>trop de fichiers sont ouverts</translation>
    </message>
    <message>
        <source>there is not enough memory</source>
        <translation>la mémoire est insuffisante</translation>
    </message>
    <message>
        <source>the disk could not be read or written</source>
        <translation>le disque n&apos;a pas pu être lu ou écrit</translation>
    </message>
    <message>
        <source>the disk is full</source>
        <translation>le disque est plein</translation>
    </message>
    <message>
        <source>the disk can only be read</source>
        <translation>le disque est en lecture seule</translation>
    </message>
    <message>
        <source>the file exists already</source>
        <translation>le fichier existe déjà</translation>
    </message>
    <message>
        <source>the file is in use</source>
        <translation>le fichier est en cours d&apos;utilisation</translation>
    </message>
    <message>
        <source>it is not a regular file</source>
        <translation>ce n&apos;est pas un fichier ordinaire</translation>
    </message>
    <message>
        <source>Unknown option: %1
The options the program knows are listed by tessilo --help.</source>
        <translation>Option inconnue : %1
Les options que le programme connaît sont listées par tessilo --help.</translation>
    </message>
    <message>
        <source>The package %1 was not opened: the program already running did not take it in time.
Start the program with the package again once its window answers.</source>
        <translation>Le paquet %1 n&apos;a pas été ouvert : le programme déjà en cours ne l&apos;a pas repris à temps.
Relancez le programme avec le paquet dès que sa fenêtre répond.</translation>
    </message>
    <message>
        <source>PNG File(*.png)|*.png|Tiff File(*.tiff)|*.tiff||</source>
        <translation>Fichier PNG (*.png)|*.png|Fichier TIFF (*.tiff)|*.tiff||</translation>
    </message>
    <message>
        <source>Page</source>
        <translation>Page</translation>
    </message>
    <message>
        <source>Print Job Settings</source>
        <translation>Paramètres de la tâche d&apos;impression</translation>
    </message>
    <message>
        <source>The file %1 is already found in the disk, do you want to overwrite this?</source>
        <translation>Le fichier %1 existe déjà sur le disque. Voulez-vous le remplacer&#xa0;?</translation>
    </message>
    <message>
        <source>The scale is not valid.
Allowed characters: + - . 0123456789</source>
        <translation>L&apos;échelle n&apos;est pas valide.
Caractères autorisés&#xa0;: + - . 0123456789</translation>
    </message>
    <message>
        <source>The scale is not valid.
Allowed values are between -75 and 400.</source>
        <translation>L&apos;échelle n&apos;est pas valide.
Les valeurs autorisées vont de -75 à 400.</translation>
    </message>
    <message>
        <source>No update server is configured. Its https:// address is set as &quot;Update\Server&quot; in the section [Configurations] of the settings file %1.</source>
        <translation>Aucun serveur de mise à jour n&apos;est configuré. Son adresse https:// se définit comme « Update\Server » dans la section [Configurations] du fichier de paramètres %1.</translation>
    </message>
    <message>
        <source>The update server %1 is not asked: only https:// servers are asked for updates. Its address is set as &quot;Update\Server&quot; in the section [Configurations] of the settings file %2.</source>
        <translation>Le serveur de mise à jour %1 n&apos;est pas interrogé : seuls les serveurs https:// sont interrogés pour les mises à jour. Son adresse se définit comme « Update\Server » dans la section [Configurations] du fichier de paramètres %2.</translation>
    </message>
    <message>
        <source>and %1 more</source>
        <translation>et %1 de plus</translation>
    </message>
    <message>
        <source>%1, line %2: the layout document &apos;%3&apos; is not in the package.</source>
        <translation>%1, ligne %2 : le document de mise en page « %3 » n&apos;est pas dans le paquet.</translation>
    </message>
    <message>
        <source>%1, line %2: the binding names the element &apos;%3&apos; of the dataset &apos;%4&apos;, which the data model does not have.</source>
        <translation>%1, ligne %2 : la liaison nomme l&apos;élément « %3 » du jeu de données « %4 », que le modèle de données n&apos;a pas.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition compares the element &apos;%3&apos;, which the data model does not have.</source>
        <translation>%1, ligne %2 : la condition compare l&apos;élément « %3 », que le modèle de données n&apos;a pas.</translation>
    </message>
    <message>
        <source>(and %1 more of this kind, not listed)</source>
        <translation>(et %1 autres de ce genre, non listés)</translation>
    </message>
    <message>
        <source>%1, line %2: the default of &apos;%3&apos; begins with &apos;=&apos;, but without type=&quot;script&quot; it is a value, not a script: the field shows it as written. Write %4.</source>
        <translation>%1, ligne %2 : la valeur par défaut de &apos;%3&apos; commence par &apos;=&apos;, mais sans type=&quot;script&quot; c&apos;est une valeur et non un script : le champ l&apos;affiche telle qu&apos;elle est écrite. Écrivez %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the default &apos;%3&apos; of the number element &apos;%4&apos; is no number as the data document writes numbers: the field shows it, but the calculations read the element as empty. Write &apos;%5&apos;.</source>
        <translation>%1, ligne %2 : la valeur par défaut &apos;%3&apos; de l&apos;élément numérique &apos;%4&apos; n&apos;est pas un nombre tel que le document de données écrit les nombres : le champ l&apos;affiche, mais les calculs lisent l&apos;élément comme vide. Écrivez &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the default &apos;%3&apos; of the date element &apos;%4&apos; is no date: every new record shows it as invalid text. Write SysDate for the day the record is made, or a date day first, such as 03.08.2026.</source>
        <translation>%1, ligne %2 : la valeur par défaut &apos;%3&apos; de l&apos;élément date &apos;%4&apos; n&apos;est pas une date : chaque nouvel enregistrement l&apos;affiche comme texte non valide. Écrivez SysDate pour le jour où l&apos;enregistrement est créé, ou une date jour en premier, comme 03.08.2026.</translation>
    </message>
    <message>
        <source>%1, line %2: the script &apos;%3&apos; does not run when the package opens, since its id does not begin with &apos;init:&apos;, yet the form&apos;s scripts call its function &apos;%4&apos;. Write id=&quot;%5&quot;.</source>
        <translation>%1, ligne %2 : le script &apos;%3&apos; ne s&apos;exécute pas à l&apos;ouverture du paquet, car son id ne commence pas par &apos;init:&apos;, et pourtant les scripts du formulaire appellent sa fonction &apos;%4&apos;. Écrivez id=&quot;%5&quot;.</translation>
    </message>
    <message>
        <source>%1, line %2: the text of the script &apos;%3&apos; stands outside &lt;body&gt;, where the program does not read it: none of its functions is defined. Write %4.</source>
        <translation>%1, ligne %2 : le texte du script &apos;%3&apos; se trouve hors de &lt;body&gt;, où le programme ne le lit pas : aucune de ses fonctions n&apos;est définie. Écrivez %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the script calls %3(), which no script of the form defines (in the &lt;body&gt; of an &apos;init:&apos; script) and the program does not give: it fails with &quot;%3 is not defined&quot;.</source>
        <translation>%1, ligne %2 : le script appelle %3(), qu&apos;aucun script du formulaire ne définit (dans le &lt;body&gt; d&apos;un script &apos;init:&apos;) et que le programme ne fournit pas : il échoue avec &quot;%3 is not defined&quot;.</translation>
    </message>
    <message>
        <source>%1, line %2: $%3.%4(...) calls a function of the element, which has none, and fails with &quot;%4 is not a function&quot;. Write %5.</source>
        <translation>%1, ligne %2 : $%3.%4(...) appelle une fonction de l&apos;élément, qui n&apos;en a aucune, et échoue avec &quot;%4 is not a function&quot;. Écrivez %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition compares the box &apos;%3&apos; with &apos;%4&apos;, which it never holds (a box holds true or false, in small letters): the condition is never met. Write &apos;%5&apos;.</source>
        <translation>%1, ligne %2 : la condition compare la case &apos;%3&apos; à &apos;%4&apos;, qu&apos;elle ne contient jamais (une case contient true ou false, en minuscules) : la condition n&apos;est jamais remplie. Écrivez &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the script writes &apos;%3&apos; with a decimal comma, which a script reads as two numbers of which only the last counts. Write &apos;%4&apos;.</source>
        <translation>%1, ligne %2 : le script écrit &apos;%3&apos; avec une virgule décimale, qu&apos;un script lit comme deux nombres dont seul le dernier compte. Écrivez &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the script compares the box &apos;%3&apos; with a text (%4), but a box is true or false in a script, never a text: the comparison comes out the same whatever the box holds. Write %5.</source>
        <translation>%1, ligne %2 : le script compare la case &apos;%3&apos; à un texte (%4), mais une case vaut true ou false dans un script, jamais un texte : la comparaison donne le même résultat quoi que contienne la case. Écrivez %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the path &apos;%3&apos; names no element (the element&apos;s name follows &apos;@&apos;). Write &apos;%4&apos;.</source>
        <translation>%1, ligne %2 : le chemin &apos;%3&apos; ne nomme aucun élément (le nom de l&apos;élément suit &apos;@&apos;). Écrivez &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the mask &apos;%3&apos; writes the minutes (mm) where the month is MM. Write &apos;%4&apos;.</source>
        <translation>%1, ligne %2 : le masque &apos;%3&apos; écrit les minutes (mm) là où le mois s&apos;écrit MM. Écrivez &apos;%4&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition has no enabled=&quot;true&quot;, so it is off and counts as met whatever the data. Write enabled=&quot;true&quot;.</source>
        <translation>%1, ligne %2 : la condition n&apos;a pas enabled=&quot;true&quot; : elle est désactivée et compte comme remplie quelles que soient les données. Écrivez enabled=&quot;true&quot;.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; is bound to no element, so it draws nothing. Write %4.</source>
        <translation>%1, ligne %2 : le code-barres &apos;%3&apos; n&apos;est lié à aucun élément, il ne dessine donc rien. Écrivez %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the binding is written %3, which this form does not read; this form writes %4.</source>
        <translation>%1, ligne %2 : la liaison est écrite %3, ce que ce formulaire ne lit pas ; ce formulaire écrit %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the data element &apos;%3&apos; holds &lt;%4&gt;, which the form does not read; it is ignored.</source>
        <translation>%1, ligne %2 : l&apos;élément de données « %3 » contient &lt;%4&gt;, que le formulaire ne lit pas ; il est ignoré.</translation>
    </message>
    <message>
        <source>Some pages took longer to draw than a page may take: what did not fit in its time is left out of the output.</source>
        <translation>Certaines pages ont demandé plus de temps qu&apos;une page n&apos;en dispose : ce qui n&apos;a pas tenu dans ce temps manque dans la sortie.</translation>
    </message>
    <message>
        <source>Saving the pages as images</source>
        <translation>Enregistrement des pages en images</translation>
    </message>
    <message>
        <source>The form&apos;s layout holds more than its budget allows (elements, path points, picture pixels or picture conversion time): what did not fit is left out.</source>
        <translation>La mise en page du formulaire contient plus que son budget ne le permet (éléments, points de tracé, pixels d&apos;images ou durée de conversion des images) : ce qui n&apos;y tenait pas est omis.</translation>
    </message>
    <message>
        <source>The form&apos;s pictures hold more than %1 million pixels, its budget (setting %2): the pictures past it show their placeholders.</source>
        <translation>Les images du formulaire contiennent plus de %1 millions de pixels, son budget (paramètre %2) : les images au-delà affichent leur emplacement réservé.</translation>
    </message>
    <message>
        <source>A picture of the form takes more to decode than a picture may (time, memory or progressive scans), or is wider or higher than 65535 pixels: it is left out.</source>
        <translation>Une image du formulaire demande plus pour être décodée qu&apos;une image ne le peut (temps, mémoire ou passes progressives), ou dépasse 65535 pixels en largeur ou en hauteur : elle est omise.</translation>
    </message>
    <message>
        <source>A picture of the form has %1 x %2 pixels, more than the %3 million a picture may have (setting %4): it is left out.</source>
        <translation>Une image du formulaire a %1 x %2 pixels, plus que les %3 millions qu&apos;une image peut avoir (paramètre %4) : elle est omise.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; is left out: it is not a picture this program reads.</source>
        <translation>L&apos;image &apos;%1&apos; est omise : ce n&apos;est pas une image que ce programme lit.</translation>
    </message>
    <message>
        <source>A picture of the form cannot be decoded (it is damaged, or of a kind or depth the program does not read): it is left out.</source>
        <translation>Une image du formulaire ne peut pas être décodée (elle est endommagée, ou d&apos;un type ou d&apos;une profondeur que le programme ne lit pas) : elle est omise.</translation>
    </message>
    <message>
        <source>The picture &apos;%1&apos; is left out: its member holds %2 MB, far more than a picture of %3 x %4 pixels can use (16 bytes a pixel and %5 MiB besides, setting %6).</source>
        <translation>L&apos;image « %1 » est omise : son membre contient %2 Mo, bien plus qu&apos;une image de %3 x %4 pixels ne peut en utiliser (16 octets par pixel et %5 Mio en plus, paramètre %6).</translation>
    </message>
    <message>
        <source>Scripts paused: the form&apos;s scripts took more than %1 ms for one step; the rest run again with the next change.</source>
        <translation>Scripts en pause : les scripts du formulaire ont pris plus de %1 ms pour une étape ; les autres reprennent à la prochaine modification.</translation>
    </message>
    <message>
        <source>Scripts paused: the form&apos;s scripts took more than %1 ms for one step; not recalculated: %2. They run again with the next change.</source>
        <translation>Scripts en pause : les scripts du formulaire ont pris plus de %1 ms pour une étape ; non recalculés : %2. Ils reprennent à la prochaine modification.</translation>
    </message>
    <message>
        <source>Not taken: the form&apos;s scripts made a text of more than %1 KB for &apos;%2&apos;; it keeps what it held.</source>
        <translation>Non repris : les scripts du formulaire ont produit pour « %2 » un texte de plus de %1 Ko ; il garde sa valeur précédente.</translation>
    </message>
    <message>
        <source>Scripts stopped: the form&apos;s scripts hold more than %1 MB of memory and are not run any more.</source>
        <translation>Scripts arrêtés : les scripts du formulaire occupent plus de %1 Mo de mémoire et ne sont plus exécutés.</translation>
    </message>
    <message>
        <source>the calculation of &apos;%1&apos;</source>
        <translation>le calcul de « %1 »</translation>
    </message>
    <message>
        <source>the validation script of &apos;%1&apos;</source>
        <translation>le script de validation de « %1 »</translation>
    </message>
    <message>
        <source>the default script of &apos;%1&apos;</source>
        <translation>le script de valeur par défaut de « %1 »</translation>
    </message>
    <message>
        <source>the script &apos;%1&apos;</source>
        <translation>le script « %1 »</translation>
    </message>
    <message>
        <source>a button&apos;s script</source>
        <translation>le script d&apos;un bouton</translation>
    </message>
    <message>
        <source>the function &apos;%1&apos;</source>
        <translation>la fonction « %1 »</translation>
    </message>
    <message>
        <source>the value of &apos;%1&apos;</source>
        <translation>la valeur de « %1 »</translation>
    </message>
    <message>
        <source>a promise job</source>
        <translation>une tâche de promesse</translation>
    </message>
    <message>
        <source>the input rule &apos;%1&apos;</source>
        <translation>la règle de saisie « %1 »</translation>
    </message>
    <message>
        <source>Pattern error in %1: %2</source>
        <translation>Erreur de motif dans %1 : %2</translation>
    </message>
    <message>
        <source>Match stopped in %1: %2</source>
        <translation>Comparaison interrompue dans %1 : %2</translation>
    </message>
    <message>
        <source>Script stopped: %1 used more than %2 MB of memory and is not run again.</source>
        <translation>Script arrêté : %1 a occupé plus de %2 Mo de mémoire et n&apos;est plus exécuté.</translation>
    </message>
    <message>
        <source>Script stopped: %1 ran longer than %2 ms and is not run again.</source>
        <translation>Script arrêté : %1 a duré plus de %2 ms et n&apos;est plus exécuté.</translation>
    </message>
    <message>
        <source>Script ended: the script engine failed; the form&apos;s scripts start again with the next change.</source>
        <translation>Script interrompu : le moteur de scripts a échoué ; les scripts du formulaire redémarrent à la prochaine modification.</translation>
    </message>
    <message>
        <source>Script ended: the script engine failed during %1; the form&apos;s scripts start again with the next change.</source>
        <translation>Script interrompu : le moteur de scripts a échoué pendant %1 ; les scripts du formulaire redémarrent à la prochaine modification.</translation>
    </message>
    <message>
        <source>Scripts started again: the script engine had ended since the last change (ended from outside the form).</source>
        <translation>Scripts redémarrés : le moteur de scripts s&apos;était arrêté depuis la dernière modification (arrêté hors du formulaire).</translation>
    </message>
    <message>
        <source>Script stopped: %1 ran longer than %2 ms and is not run again until the form is opened again; what it sets up is missing to the form&apos;s other scripts.</source>
        <translation>Script arrêté : %1 a duré plus de %2 ms et n&apos;est plus exécuté avant la prochaine ouverture du formulaire ; ce qu&apos;il met en place manque aux autres scripts du formulaire.</translation>
    </message>
    <message>
        <source>Script ended: %1 ran longer than %2 ms; it runs again with the next change, before the form&apos;s other scripts.</source>
        <translation>Script interrompu : %1 a duré plus de %2 ms ; il s&apos;exécute de nouveau à la prochaine modification, avant les autres scripts du formulaire.</translation>
    </message>
    <message>
        <source>The form&apos;s values are kept; what its scripts kept for themselves (variables, functions) starts again as the form&apos;s init scripts set it up.</source>
        <translation>Les valeurs du formulaire sont conservées ; ce que ses scripts gardaient pour eux-mêmes (variables, fonctions) repart tel que les scripts d&apos;initialisation du formulaire le mettent en place.</translation>
    </message>
    <message>
        <source>Script ended: %1 ran longer than %2 ms; it runs again with the next change.</source>
        <translation>Script interrompu : %1 a duré plus de %2 ms ; il s&apos;exécute de nouveau à la prochaine modification.</translation>
    </message>
    <message>
        <source>Script ended: %1 ran longer than %2 ms; it runs again only when the form is opened again.</source>
        <translation>Script interrompu : %1 a duré plus de %2 ms ; il ne s&apos;exécute de nouveau qu&apos;à la prochaine ouverture du formulaire.</translation>
    </message>
    <message>
        <source>Unhandled promise rejection in %1, line %2: %3</source>
        <translation>Rejet de promesse non traité dans %1, ligne %2 : %3</translation>
    </message>
    <message>
        <source>Script error in %1, line %2: %3</source>
        <translation>Erreur de script dans %1, ligne %2 : %3</translation>
    </message>
    <message>
        <source>Unhandled promise rejection in %1: %2</source>
        <translation>Rejet de promesse non traité dans %1 : %2</translation>
    </message>
    <message>
        <source>Script error in %1: %2</source>
        <translation>Erreur de script dans %1 : %2</translation>
    </message>
    <message>
        <source>uncaught exception</source>
        <translation>exception non interceptée</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not opened: its members &apos;%2&apos; and &apos;%3&apos; have the same name apart from upper and lower case, so it cannot be told which of them is meant.</source>
        <translation>Le paquet « %1 » n&apos;est pas ouvert : ses éléments « %2 » et « %3 » portent le même nom aux majuscules et minuscules près ; on ne peut pas savoir lequel est visé.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not saved: its members &apos;%2&apos; and &apos;%3&apos; would have the same name apart from upper and lower case, and the package could not be opened again.</source>
        <translation>Le paquet « %1 » n&apos;est pas enregistré : ses éléments « %2 » et « %3 » porteraient le même nom aux majuscules et minuscules près, et le paquet ne pourrait plus être ouvert.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not written: a package holds at most %2 members, and &apos;%3&apos; is the first one beyond them.</source>
        <translation>Le paquet « %1 » n&apos;est pas écrit : un paquet contient au plus %2 éléments, et « %3 » est le premier au-delà.</translation>
    </message>
    <message>
        <source>The package &apos;%1&apos; is not written: a package cannot pass 4 GiB, and its members pass that with &apos;%2&apos;.</source>
        <translation>Le paquet « %1 » n&apos;est pas écrit : un paquet ne peut pas dépasser 4 Gio, et ses éléments le dépassent avec « %2 ».</translation>
    </message>
    <message>
        <source>The member &apos;%1&apos; could not be written into the package &apos;%2&apos;: %3</source>
        <translation>L&apos;élément « %1 » n&apos;a pas pu être écrit dans le paquet « %2 »&#xa0;: %3</translation>
    </message>
    <message>
        <source>%1 (offset %2)</source>
        <translation>%1 (position %2)</translation>
    </message>
    <message>
        <source>the pattern took more steps than an input rule may take</source>
        <translation>le motif a demandé plus d&apos;étapes qu&apos;une règle de saisie n&apos;en a droit</translation>
    </message>
    <message>
        <source>%1, line %2: the form has no parameter &apos;%3&apos;; it is ignored. The form&apos;s parameter is &apos;%4&apos;.</source>
        <translation>%1, ligne %2 : le formulaire n&apos;a pas de paramètre « %3 » ; il est ignoré. Le paramètre du formulaire est « %4 ».</translation>
    </message>
    <message>
        <source>%1, line %2: the package description has no option &apos;%3&apos;; it is ignored. Its option is &apos;%4&apos;.</source>
        <translation>%1, ligne %2 : la description du paquet n&apos;a pas d&apos;option « %3 » ; elle est ignorée. Son option est « %4 ».</translation>
    </message>
    <message>
        <source>%1, line %2: the default locale &apos;%3&apos; is not understood; it is one of en_EN, de_DE, nl_NL and fr_FR. The layouts are shown in the first language they have.</source>
        <translation>%1, ligne %2 : les paramètres régionaux par défaut « %3 » ne sont pas compris ; ils sont l&apos;un de en_EN, de_DE, nl_NL et fr_FR. Les mises en page sont affichées dans la première langue qu&apos;elles ont.</translation>
    </message>
    <message>
        <source>%1, line %2: &apos;%3&apos; is &apos;%4&apos;, which the program reads as %5; write true or false.</source>
        <translation>%1, ligne %2 : &apos;%3&apos; vaut &apos;%4&apos;, que le programme lit comme %5 ; écrivez true ou false.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; holds &lt;%5&gt;, which the form does not read; it is ignored.</source>
        <translation>%1, ligne %2 : le &lt;%3&gt; du contrôle &apos;%4&apos; contient &lt;%5&gt;, que le formulaire ne lit pas ; il est ignoré.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; holds &lt;%5&gt;, which the form does not read; it is ignored. Write &lt;%6&gt;.</source>
        <translation>%1, ligne %2 : le &lt;%3&gt; du contrôle &apos;%4&apos; contient &lt;%5&gt;, que le formulaire ne lit pas ; il est ignoré. Écrivez &lt;%6&gt;.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; has the attribute %5, which the form does not read; it is ignored.</source>
        <translation>%1, ligne %2 : le &lt;%3&gt; du contrôle &apos;%4&apos; a l&apos;attribut %5, que le formulaire ne lit pas ; il est ignoré.</translation>
    </message>
    <message>
        <source>%1, line %2: the &lt;%3&gt; of the control &apos;%4&apos; has the attribute %5, which the form does not read; it is ignored. Write %6.</source>
        <translation>%1, ligne %2 : le &lt;%3&gt; du contrôle &apos;%4&apos; a l&apos;attribut %5, que le formulaire ne lit pas ; il est ignoré. Écrivez %6.</translation>
    </message>
    <message>
        <source>%1, line %2: the help text of the control &apos;%3&apos; is written %4, which this form does not read: the control shows no help text, and a refused save does not name the field by it. This form writes %5.</source>
        <translation>%1, ligne %2 : le texte d&apos;aide du contrôle &apos;%3&apos; est écrit %4, ce que ce formulaire ne lit pas : le contrôle n&apos;affiche pas de texte d&apos;aide, et un enregistrement refusé ne nomme pas le champ par lui. Ce formulaire écrit %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the placeholder %3 in &apos;%4&apos; names no control of the form; the mail leaves it out, with one blank after it.</source>
        <translation>%1, ligne %2 : l&apos;espace réservé %3 dans &apos;%4&apos; ne nomme aucun contrôle du formulaire ; le courriel l&apos;omet, avec un blanc qui le suit.</translation>
    </message>
    <message>
        <source>%1, line %2: %3 is not drawn when the language is %4, chosen by %5.</source>
        <translation>%1, ligne %2 : %3 n&apos;est pas dessiné lorsque la langue est %4, choisie par %5.</translation>
    </message>
    <message>
        <source>Parts of the form %1 do not work as its author wrote them; the log and pxtp verify name them.</source>
        <translation>Des parties du formulaire %1 ne fonctionnent pas comme son auteur les a écrites ; le journal et pxtp verify les nomment.</translation>
    </message>
    <message>
        <source>%1, line %2: the segment&apos;s &lt;%3&gt; condition compares data, which a segment does not evaluate: it counts as met whatever the data. Give it to the page or to each of the segment&apos;s controls instead.</source>
        <translation>%1, ligne %2 : la condition &lt;%3&gt; du segment compare des données, ce qu&apos;un segment n&apos;évalue pas : elle compte comme remplie quelles que soient les données. Donnez-la plutôt à la page ou à chaque contrôle du segment.</translation>
    </message>
    <message>
        <source>%1, line %2: the block&apos;s &lt;%3&gt; condition compares data, which a block does not evaluate: it counts as met whatever the data. Give it to the page or to each of the block&apos;s controls instead.</source>
        <translation>%1, ligne %2 : la condition &lt;%3&gt; du bloc compare des données, ce qu&apos;un bloc n&apos;évalue pas : elle compte comme remplie quelles que soient les données. Donnez-la plutôt à la page ou à chaque contrôle du bloc.</translation>
    </message>
    <message>
        <source>%1, line %2: the select list &apos;%3&apos; is not read in this form, which reads &apos;%4&apos;; the field stays a plain text field.</source>
        <translation>%1, ligne %2 : la liste de sélection &apos;%3&apos; n&apos;est pas lue dans ce formulaire, qui lit &apos;%4&apos; ; le champ reste un simple champ de texte.</translation>
    </message>
    <message>
        <source>%1, line %2: the package permits printing, but the form names no print event or print layout (%3), so Print is not offered.</source>
        <translation>%1, ligne %2 : le paquet permet l&apos;impression, mais le formulaire ne nomme ni événement d&apos;impression ni mise en page d&apos;impression (%3), donc Imprimer n&apos;est pas proposé.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition kind &apos;%3&apos; is not read in this form, which writes &apos;%4&apos;: the condition counts as met (not met when inverted) whatever the data.</source>
        <translation>%1, ligne %2 : le type de condition &apos;%3&apos; n&apos;est pas lu dans ce formulaire, qui écrit &apos;%4&apos; : la condition compte comme remplie (non remplie si elle est inversée) quelles que soient les données.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition&apos;s operation &apos;%3&apos; is not one this form knows (%4); it is read as &apos;%5&apos;.</source>
        <translation>%1, ligne %2 : l&apos;opération &apos;%3&apos; de la condition n&apos;est pas connue de ce formulaire (%4) ; elle est lue comme &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the condition&apos;s &lt;%3&gt; is not read in this form, which writes &lt;%4&gt;.</source>
        <translation>%1, ligne %2 : l&apos;élément &lt;%3&gt; de la condition n&apos;est pas lu dans ce formulaire, qui écrit &lt;%4&gt;.</translation>
    </message>
    <message>
        <source>%1, line %2: the check is written %3, which this form does not read, so the field is not checked; this form writes %4.</source>
        <translation>%1, ligne %2 : le contrôle est écrit %3, ce que ce formulaire ne lit pas ; le champ n&apos;est donc pas vérifié. Ce formulaire écrit %4.</translation>
    </message>
    <message>
        <source>%1, line %2: the control &apos;%3&apos; is a &apos;%4&apos;, a kind this form does not show (lines, boxes, ovals, polygons and barcodes stand only in 3.x forms); it is left out.</source>
        <translation>%1, ligne %2 : le contrôle &apos;%3&apos; est un &apos;%4&apos;, un type que ce formulaire n&apos;affiche pas (les lignes, rectangles, ovales, polygones et codes-barres n&apos;existent que dans les formulaires 3.x) ; il est omis.</translation>
    </message>
    <message>
        <source>%1, line %2: the script names $%3, but the form&apos;s primary dataset has no element &apos;%3&apos;.</source>
        <translation>%1, ligne %2 : le script nomme $%3, mais le jeu de données principal du formulaire n&apos;a pas d&apos;élément &apos;%3&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the format kind &apos;%3&apos; is not read in this form, which writes &apos;%4&apos;: the field is shown and typed without a format.</source>
        <translation>%1, ligne %2 : le type de format &apos;%3&apos; n&apos;est pas lu dans ce formulaire, qui écrit &apos;%4&apos; : le champ est affiché et saisi sans format.</translation>
    </message>
    <message>
        <source>%1, line %2: the select list&apos;s id control &apos;%3&apos; is no control of its page: choosing an item puts its text into the field and its id nowhere.</source>
        <translation>%1, ligne %2 : le contrôle d&apos;identifiant &apos;%3&apos; de la liste de sélection n&apos;est aucun contrôle de sa page : choisir un élément met son texte dans le champ et son identifiant nulle part.</translation>
    </message>
    <message>
        <source>%1, line %2: the key names the element &apos;%3&apos;, which the dataset &apos;%4&apos; does not have: a record&apos;s key takes nothing from it.</source>
        <translation>%1, ligne %2 : la clé nomme l&apos;élément &apos;%3&apos;, que le jeu de données &apos;%4&apos; n&apos;a pas : la clé d&apos;un enregistrement n&apos;en reçoit rien.</translation>
    </message>
    <message>
        <source>%1, line %2: the calculation of &apos;%3&apos; gives no value on some paths (it neither returns one nor sets this.value there); a calculation that gives no value keeps its last one.</source>
        <translation>%1, ligne %2 : le calcul de &apos;%3&apos; ne donne pas de valeur sur certains chemins (il n&apos;en renvoie pas et ne définit pas this.value) ; un calcul qui ne donne pas de valeur garde sa dernière.</translation>
    </message>
    <message>
        <source>%1, line %2: the check box &apos;%3&apos; has no checkValue of its own, but the element &apos;%4&apos; is bound to %5 check boxes of its page: a click ticks each box without a value and stores true. A radio group gives each box the same checkGroup and a checkValue of its own.</source>
        <translation>%1, ligne %2 : la case à cocher &apos;%3&apos; n&apos;a pas de checkValue propre, mais l&apos;élément &apos;%4&apos; est lié à %5 cases à cocher de sa page : un clic coche chaque case sans valeur et enregistre true. Un groupe d&apos;options donne à chaque case le même checkGroup et un checkValue propre.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the code &apos;%4&apos;, which the program does not know: it draws a Code 128 instead. The codes are %5.</source>
        <translation>%1, ligne %2 : le code-barres &apos;%3&apos; nomme le code &apos;%4&apos;, que le programme ne connaît pas : il dessine un Code 128 à la place. Les codes sont %5.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the code &apos;%4&apos;, which the program does not know: it draws a Code 128 instead. Write &apos;%5&apos;.</source>
        <translation>%1, ligne %2 : le code-barres &apos;%3&apos; nomme le code &apos;%4&apos;, que le programme ne connaît pas : il dessine un Code 128 à la place. Écrivez &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the symbology &apos;%4&apos; in barcodeCode, which the program does not know: it draws a PDF417 instead. The authoring guide lists the symbologies.</source>
        <translation>%1, ligne %2 : le code-barres &apos;%3&apos; nomme dans barcodeCode la symbologie &apos;%4&apos;, que le programme ne connaît pas : il dessine un PDF417 à la place. Le guide de rédaction des formulaires liste les symbologies.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the symbology &apos;%4&apos; in barcodeCode, which the program does not know: it draws a PDF417 instead. Write &apos;%5&apos;.</source>
        <translation>%1, ligne %2 : le code-barres &apos;%3&apos; nomme dans barcodeCode la symbologie &apos;%4&apos;, que le programme ne connaît pas : il dessine un PDF417 à la place. Écrivez &apos;%5&apos;.</translation>
    </message>
    <message>
        <source>%1, line %2: the barcode &apos;%3&apos; names the symbology &apos;%4&apos;, which the program does not draw: it shows nothing there.</source>
        <translation>%1, ligne %2 : le code-barres &apos;%3&apos; nomme la symbologie &apos;%4&apos;, que le programme ne dessine pas : rien n&apos;y apparaît.</translation>
    </message>
    <message>
        <source>%1, line %2: the Barcode control &apos;%3&apos; does not read the parameter &apos;%4&apos;: its symbology is its attribute code, and its data the element it is bound to.</source>
        <translation>%1, ligne %2 : le contrôle Barcode &apos;%3&apos; ne lit pas le paramètre &apos;%4&apos; : sa symbologie est son attribut code, et ses données l&apos;élément auquel il est lié.</translation>
    </message>
    <message>
        <source>%1 (mandatory field)
</source>
        <translation>%1 (champ obligatoire)
</translation>
    </message>
    <message>
        <source>English</source>
        <translation>anglais</translation>
    </message>
    <message>
        <source>German</source>
        <translation>allemand</translation>
    </message>
    <message>
        <source>Dutch</source>
        <translation>néerlandais</translation>
    </message>
    <message>
        <source>French</source>
        <translation>français</translation>
    </message>
</context>
<context>
    <name>pxtp</name>
    <message>
        <source>reading the package takes longer than the program allows for opening it (setting %1)</source>
        <translation>la lecture du paquet prend plus de temps que le programme n&apos;en accorde à son ouverture (paramètre %1)</translation>
    </message>
    <message>
        <source>the package has no form.pxt</source>
        <translation>le paquet n&apos;a pas de form.pxt</translation>
    </message>
    <message>
        <source>the form loads: %1, %2</source>
        <translation>le formulaire se charge : %1, %2</translation>
    </message>
    <message>
        <source>verified</source>
        <translation>vérifié</translation>
    </message>
    <message>
        <source>%n failure</source>
        <translation>%n échec</translation>
    </message>
    <message>
        <source>%n failures</source>
        <translation>%n échecs</translation>
    </message>
    <message>
        <source>%n page</source>
        <translation>%n page</translation>
    </message>
    <message>
        <source>%n pages</source>
        <translation>%n pages</translation>
    </message>
    <message>
        <source>%n instance</source>
        <translation>%n enregistrement</translation>
    </message>
    <message>
        <source>%n instances</source>
        <translation>%n enregistrements</translation>
    </message>
    <message>
        <source>%n warning</source>
        <translation>%n avertissement</translation>
    </message>
    <message>
        <source>%n warnings</source>
        <translation>%n avertissements</translation>
    </message>
</context>
<context>
    <name>CPageCombo</name>
    <message>
        <source>Page</source>
        <translation>Page</translation>
    </message>
</context>
<context>
    <name>CZoomCombo</name>
    <message>
        <source>Zoom</source>
        <translation>Zoom</translation>
    </message>
</context>
<context>
    <name>QMdiSubWindow</name>
    <message>
        <source>%1 - [%2]</source>
        <translation>%1 - [%2]</translation>
    </message>
</context>
</TS>
