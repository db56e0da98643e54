// The controls the help shows.
#include "app/help.h"

#include "app/platform.h"

// Holds the viewer's list of controls as one static UTF-8 string and hands it to the platform to
// show under the title "Controlos"; a caller must not free or change the string.
const char *viewerHelpText() {
  // Accented letters are written as UTF-8 bytes, and a \x escape takes in every hex digit that
  // follows it: a digit or a letter from a to f right behind one needs the literal split there.
  return "Arrastar com o bot\xC3\xA3o esquerdo: rodar \xC3\xA0 volta do centro (Shift: sem "
         "mudar a altura)\n"
         "Esquerdo + do meio ou direito: aproximar ou afastar\n"
         "Bot\xC3\xA3o do meio ou direito: deslocar (Shift: virar a c\xC3\xA2mara)\n"
         "Roda: foco mais perto ou mais longe\n"
         "Shift + roda, [ e ]: abertura mais estreita ou mais larga\n"
         "Ctrl + clique: focar no ponto clicado\n"
         "Cima / Baixo: campo de vis\xC3\xA3o mais largo / mais estreito\n"
         "Espa\xC3\xA7o: voltar \xC3\xA0 c\xC3\xA2mara inicial, foco no plano ST, pinhole\n"
         "D: Profundidade; M: Mapa de profundidade (campos com profundidade)\n"
         "C: mostrar a c\xC3\xA2mara na linha de estado\n"
         "G: grelha de vistas (as c\xC3\xA2maras do plano; um clique vai para uma)\n"
         "Ctrl+O: abrir um campo de luz; Ctrl+S: guardar a vista como PNG\n"
         "Ctrl+C: copiar o comando lumarel-render que desenha a vista\n"
         "F11: ecr\xC3\xA3 inteiro; F1: estes controlos\n"
         "Largar um ficheiro .lif na janela: abri-lo\n"
         "Esc: sair";
}

void viewerShowHelp() {
  // Without a platform the call does nothing.
  if (ViewerPlatform *platform = viewerPlatform())
    platform->showText("Controlos", viewerHelpText());
}
